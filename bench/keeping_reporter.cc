// Running a benchmark program and keeping its results for the summary.
#include "bench/keeping_reporter.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace kveltar::bench {

double best_of(const std::vector<double>& values) {
  return *std::min_element(values.begin(), values.end());
}

KeepingReporter::KeepingReporter()
    : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

void KeepingReporter::ReportRuns(const std::vector<Run>& runs) {
  ConsoleReporter::ReportRuns(runs);
  for (const Run& run : runs) {
    const std::string name = run.run_name.function_name;
    const double seconds =
        run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
    Result& result = results_[name];
    if (run.run_type == Run::RT_Aggregate && run.aggregate_name == BEST) {
      result.best_seconds = seconds;
      continue;
    }
    const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
    if (run.run_type == Run::RT_Aggregate ? !median : kept_medians_.count(name) != 0) continue;
    if (median) kept_medians_.insert(name);
    result.seconds = seconds;
    if (!median) result.best_seconds = seconds;
    result.repetitions = median ? run.repetitions : 1;
    for (const auto& [counter, value] : run.counters) result.counters[counter] = value.value;
  }
}

const Result* KeepingReporter::result(const std::string& name) const {
  const auto found = results_.find(name);
  return found == results_.end() ? nullptr : &found->second;
}

int run_benchmarks(int argc, char** argv, std::vector<std::string> default_flags,
                   const std::function<void(const KeepingReporter&)>& summary) {
  std::vector<char*> args = {argv[0]};
  for (std::string& flag : default_flags) args.push_back(flag.data());
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  KeepingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::printf("\nSummary\n");
  summary(reporter);
  std::fflush(stdout);
  return 0;
}

}  // namespace kveltar::bench

// Running a benchmark program: its registered benchmarks with default
// flags, and a reporter that prints the usual table and keeps every result,
// so that a summary of ratios and goals can follow the table.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace kveltar::bench {

// One result as the summary reads it: real time per iteration in seconds
// (the median with repetitions), the fastest repetition's time, how many
// repetitions there were, and the user counters.
struct Result {
  double seconds = 0;
  double best_seconds = 0;
  std::int64_t repetitions = 1;
  std::map<std::string, double> counters;
};

// The aggregate that gives a repeated benchmark's fastest repetition; add
// it with ->ComputeStatistics(BEST, best_of).
inline constexpr char BEST[] = "best";

// The smallest of the repetitions' values.
double best_of(const std::vector<double>& values);

// The console table as usual, and every result kept by benchmark name. With
// repetitions the median aggregate stands for the benchmark.
class KeepingReporter final : public benchmark::ConsoleReporter {
 public:
  // Colours only on a terminal.
  KeepingReporter();

  // Reports the runs and keeps them.
  void ReportRuns(const std::vector<Run>& runs) override;

  // The result of a benchmark by its name ("BM_channel/dev_null"); null when
  // it did not run (left out by a filter, or failed).
  const Result* result(const std::string& name) const;

 private:
  std::map<std::string, Result> results_;
  std::set<std::string> kept_medians_;
};

// Runs the registered benchmarks with the given default flags (the command
// line may override them), then prints the summary from their results.
int run_benchmarks(int argc, char** argv, std::vector<std::string> default_flags,
                   const std::function<void(const KeepingReporter&)>& summary);

}  // namespace kveltar::bench

// What the benchmark programs share: a reporter that keeps every result so
// that a summary of ratios and goals can follow the table, the summary's
// line format, sample statistics, a pseudo-terminal drained by a thread and
// a network printer read by one.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/pseudo_terminal.h"
#include "testing/loopback_listener.h"

namespace kveltar::bench {

using SteadyClock = std::chrono::steady_clock;

// Microseconds between two steady clock readings.
inline double micros_between(SteadyClock::time_point from, SteadyClock::time_point to) {
  return std::chrono::duration<double, std::micro>(to - from).count();
}

// The median, the 99th percentile and the worst of a set of samples.
struct Spread {
  double median = 0;
  double p99 = 0;
  double worst = 0;
};

// The median (the upper one of an even count), the sample that 99 % of the
// samples do not exceed, and the largest sample.
inline Spread spread_of(std::vector<double> samples) {
  if (samples.empty()) return {};
  std::sort(samples.begin(), samples.end());
  const std::size_t p99_index = (samples.size() * 99 + 99) / 100 - 1;
  return {samples[samples.size() / 2], samples[p99_index], samples.back()};
}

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
inline double best_of(const std::vector<double>& values) {
  return *std::min_element(values.begin(), values.end());
}

// The console table as usual, and every result kept by benchmark name. With
// repetitions the median aggregate stands for the benchmark.
class KeepingReporter final : public benchmark::ConsoleReporter {
 public:
  // Colours only on a terminal.
  KeepingReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

  // Reports the runs and keeps them.
  void ReportRuns(const std::vector<Run>& runs) override {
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

  // The result of a benchmark by its name ("BM_channel/dev_null"); null when
  // it did not run (left out by a filter, or failed).
  const Result* result(const std::string& name) const {
    const auto found = results_.find(name);
    return found == results_.end() ? nullptr : &found->second;
  }

 private:
  std::map<std::string, Result> results_;
  std::set<std::string> kept_medians_;
};

// A summary line: "  what:" in a column of its own, then the figure.
inline void print_figure(const std::string& what, const std::string& figure) {
  std::printf("  %-46s %s\n", (what + ":").c_str(), figure.c_str());
}

// A summary line for a figure with a goal it must stay under.
inline void print_goal(const std::string& what, const std::string& figure, bool met,
                       const std::string& goal) {
  print_figure(what, figure + "   (goal " + goal + ": " + (met ? "met" : "NOT MET") + ")");
}

// A number with a fixed count of decimals.
inline std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// Runs the registered benchmarks with the given default flags (the command
// line may override them), then prints the summary from their results.
inline int run_benchmarks(int argc, char** argv, std::vector<std::string> default_flags,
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

// How long the reader waits for output before it looks at its stop flag again.
inline constexpr int DRAIN_POLL_MS = 20;

// A pseudo-terminal of 25 rows by 80 columns. A reader thread takes all its
// output as fast as it comes and hands every chunk to on_output, with the
// master side's descriptor to type input into.
class DrainedPty {
 public:
  // Opens the pseudo-terminal and starts the reader.
  explicit DrainedPty(std::function<void(std::string_view, int)> on_output = {})
      : pty_(25, 80), on_output_(std::move(on_output)) {
    reader_ = std::thread([this] { drain(); });
  }

  // Stops the reader; the pseudo-terminal closes after it.
  ~DrainedPty() {
    stop_ = true;
    reader_.join();
  }
  DrainedPty(const DrainedPty&) = delete;
  DrainedPty& operator=(const DrainedPty&) = delete;

  // The slave side's path, for the code under measurement to open.
  const std::string& slave_path() const { return pty_.slave_path(); }

 private:
  // Reads the master side until stopped; a slave with no writer reads as EIO
  // and is looked at again shortly.
  void drain() {
    char chunk[65536];
    while (!stop_) {
      pollfd ready{pty_.master(), POLLIN, 0};
      if (poll(&ready, 1, DRAIN_POLL_MS) <= 0) continue;
      const ssize_t got = read(pty_.master(), chunk, sizeof chunk);
      if (got > 0) {
        if (on_output_)
          on_output_(std::string_view(chunk, static_cast<std::size_t>(got)), pty_.master());
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
  }

  PseudoTerminal pty_;
  std::function<void(std::string_view, int)> on_output_;
  std::atomic<bool> stop_{false};
  std::thread reader_;
};

// A network printer on 127.0.0.1 that takes everything as fast as it comes,
// one connection after another.
class ReadingPrinter {
 public:
  ReadingPrinter() : listener_({.backlog = 4}) {
    server_ = std::thread([this] { serve(); });
  }
  // Stops taking connections once the current ones are closed.
  ~ReadingPrinter() {
    stop_ = true;
    server_.join();
  }
  ReadingPrinter(const ReadingPrinter&) = delete;
  ReadingPrinter& operator=(const ReadingPrinter&) = delete;

  std::string name() const { return listener_.printer_name(); }
  // A plain connected socket to the printer, for the minimal program.
  int connect_plain() const {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(listener_.port());
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return -1;
    return fd;
  }

 private:
  // Reads every connection until it closes; new ones join the poll set.
  void serve() {
    std::vector<pollfd> fds{{listener_.fd(), POLLIN, 0}};
    char chunk[65536];
    while (!stop_) {
      if (poll(fds.data(), fds.size(), 20) <= 0) continue;
      if (fds[0].revents & POLLIN) {
        fds.push_back({accept4(listener_.fd(), nullptr, nullptr, SOCK_CLOEXEC), POLLIN, 0});
      }
      for (std::size_t i = 1; i < fds.size(); ++i) {
        if ((fds[i].revents & (POLLIN | POLLHUP)) != 0 &&
            read(fds[i].fd, chunk, sizeof chunk) <= 0) {
          close(fds[i].fd);
          fds.erase(fds.begin() + static_cast<std::ptrdiff_t>(i--));
        }
      }
    }
    for (std::size_t i = 1; i < fds.size(); ++i) close(fds[i].fd);
  }

  LoopbackListener listener_;
  std::atomic<bool> stop_{false};
  std::thread server_;
};

}  // namespace kveltar::bench

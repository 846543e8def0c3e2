// Start-up: from starting the built program (kveltar beside this benchmark)
// on a new pseudo-terminal of 80x25 to its first full screen, the data-file
// menu with its prompt, arriving on the terminal. Each start is followed by
// one of the least a program can do on the same path: /bin/echo of the
// prompt's last word.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/keeping_reporter.h"
#include "bench/sample_spread.h"
#include "bench/summary_line.h"

namespace kveltar::bench {
namespace {

// The end of the menu's prompt, "Select printer speed test data file: ".
constexpr std::string_view PROMPT_END = "file:";
constexpr int STARTS = 50;
constexpr int WAIT_LIMIT_MS = 5000;
constexpr double GOAL_MILLIS = 50;

// The program under measurement: kveltar in this benchmark's own folder.
std::string program_path() {
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "kveltar").string();
}

// Starts argv on a new 80x25 pseudo-terminal, its controlling terminal,
// and returns the milliseconds until PROMPT_END has arrived on it (a
// negative value when it never did). The process is ended after that.
double start_until_prompt(const std::vector<std::string>& argv) {
  winsize window{};
  window.ws_row = 25;
  window.ws_col = 80;
  int master = -1;
  const SteadyClock::time_point started = SteadyClock::now();
  const pid_t pid = forkpty(&master, nullptr, nullptr, &window);
  if (pid < 0) return -1;
  if (pid == 0) {
    setenv("TERM", "xterm-256color", 1);
    setenv("LPT1", "/dev/null", 1);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  std::string seen;
  double millis = -1;
  for (;;) {
    pollfd ready{master, POLLIN, 0};
    if (poll(&ready, 1, WAIT_LIMIT_MS) <= 0) break;
    char chunk[4096];
    const ssize_t got = read(master, chunk, sizeof chunk);
    if (got <= 0) break;
    seen.append(chunk, static_cast<std::size_t>(got));
    if (seen.find(PROMPT_END) != std::string::npos) {
      millis = micros_between(started, SteadyClock::now()) / 1000;
      break;
    }
  }
  kill(pid, SIGTERM);
  char rest[4096];
  while (read(master, rest, sizeof rest) > 0) {
  }
  waitpid(pid, nullptr, 0);
  close(master);
  return millis;
}

// Starts of the program, each followed by a start of the minimal one.
void BM_startup(benchmark::State& state) {
  const std::vector<std::string> program = {program_path()};
  const std::vector<std::string> minimal = {"/bin/echo", std::string(PROMPT_END)};
  std::vector<double> program_millis;
  std::vector<double> minimal_millis;
  for (auto _ : state) {
    const double millis = start_until_prompt(program);
    if (millis < 0) {
      state.SkipWithError(("no menu prompt from " + program[0]).c_str());
      return;
    }
    program_millis.push_back(millis);
    state.SetIterationTime(millis / 1000);
    minimal_millis.push_back(start_until_prompt(minimal));
  }
  const Spread spread = spread_of(program_millis);
  const Spread minimal_spread = spread_of(minimal_millis);
  state.counters["median_ms"] = spread.median;
  state.counters["worst_ms"] = spread.worst;
  state.counters["minimal_median_ms"] = minimal_spread.median;
  state.counters["minimal_worst_ms"] = minimal_spread.worst;
}

BENCHMARK(BM_startup)->Iterations(STARTS)->UseManualTime()->Unit(benchmark::kMillisecond);

// The start-up time against the goal and against the minimal start.
void summarise(const KeepingReporter& reporter) {
  const Result* result = reporter.result("BM_startup");
  if (result == nullptr) return;
  const auto value = [&](const char* name) { return result->counters.at(name); };
  std::printf("Start-up to the first full screen (%d starts, 80x25 pseudo-terminal):\n", STARTS);
  print_goal("program",
             "median " + fixed(value("median_ms"), 2) + " ms, worst " +
                 fixed(value("worst_ms"), 2) + " ms",
             value("worst_ms") < GOAL_MILLIS, "< 50 ms");
  print_figure("minimal start (/bin/echo)", "median " + fixed(value("minimal_median_ms"), 2) +
                                                " ms, worst " +
                                                fixed(value("minimal_worst_ms"), 2) + " ms");
  print_figure("median ratio program / minimal",
               fixed(value("median_ms") / value("minimal_median_ms"), 2) + "x");
  print_figure("median as a share of the goal",
               fixed(value("median_ms") / GOAL_MILLIS * 100, 1) + " %");
}

}  // namespace
}  // namespace kveltar::bench

int main(int argc, char** argv) {
  return kveltar::bench::run_benchmarks(argc, argv, {}, kveltar::bench::summarise);
}

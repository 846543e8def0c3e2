// The wait after the report: how long drain() takes on a healthy printer
// once the report's bytes are written, on a pseudo-terminal drained by a
// thread and on a network printer's socket read by a thread. Against the
// least any program can do to learn the same: one look at the queue for the
// line, and looking without a pause until the socket's queue is empty.
#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/drained_pty.h"
#include "bench/keeping_reporter.h"
#include "bench/reading_printer.h"
#include "bench/sample_spread.h"
#include "bench/summary_line.h"
#include "device/first_printer_device.h"

namespace kveltar::bench {
namespace {

// About the printed report: the title line and 17 body lines of up to 80.
constexpr int REPORT_BYTES = 1'500;
constexpr int RUNS = 2'000;
constexpr double GOAL_MICROS = 1000;

enum class Sink { PTY, SOCKET };

// Sets "<prefix>median_us", "..._p99_us" and "..._worst_us".
void set_counters(benchmark::State& state, const std::string& prefix,
                  const std::vector<double>& samples) {
  const Spread spread = spread_of(samples);
  state.counters[prefix + "median_us"] = spread.median;
  state.counters[prefix + "p99_us"] = spread.p99;
  state.counters[prefix + "worst_us"] = spread.worst;
}

// The least a program can do: the same bytes, one write per byte, then
// looking at the queue without a pause until it is empty (once for a line,
// whose queue a pseudo-terminal always reports empty).
double minimal_wait(int fd, Sink sink) {
  for (int i = 0; i < REPORT_BYTES; ++i) {
    const char byte = static_cast<char>('A' + i % 26);
    [[maybe_unused]] const ssize_t sent = write(fd, &byte, 1);
  }
  const SteadyClock::time_point start = SteadyClock::now();
  int queued = 0;
  do {
    ioctl(fd, sink == Sink::PTY ? TIOCOUTQ : SIOCOUTQ, &queued);
  } while (queued > 0);
  return micros_between(start, SteadyClock::now());
}

// The program's way: the report's bytes through the device layer, then drain().
void BM_drain(benchmark::State& state, Sink sink) {
  std::unique_ptr<DrainedPty> pty;
  std::unique_ptr<ReadingPrinter> network;
  std::string name;
  int plain = -1;
  if (sink == Sink::PTY) {
    pty = std::make_unique<DrainedPty>();
    name = pty->slave_path();
    plain = open(name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  } else {
    network = std::make_unique<ReadingPrinter>();
    name = network->name();
    plain = network->connect_plain();
  }
  const auto device = device::make_printer_device(name);
  if (plain < 0 || device->open()) {
    state.SkipWithError("cannot open the printer");
    return;
  }
  std::vector<double> program;
  std::vector<double> minimal;
  for (auto _ : state) {
    std::string report;
    for (int i = 0; i < REPORT_BYTES; ++i) report.push_back(static_cast<char>('A' + i % 26));
    if (device->write_bytes(report) || device->flush()) state.SkipWithError("write failed");
    const SteadyClock::time_point start = SteadyClock::now();
    if (device->drain()) state.SkipWithError("drain failed");
    const double waited = micros_between(start, SteadyClock::now());
    program.push_back(waited);
    state.SetIterationTime(waited / 1e6);
    minimal.push_back(minimal_wait(plain, sink));
  }
  device->close();
  close(plain);
  set_counters(state, "", program);
  set_counters(state, "minimal_", minimal);
}

BENCHMARK_CAPTURE(BM_drain, pty, Sink::PTY)
    ->Iterations(RUNS)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_drain, socket, Sink::SOCKET)
    ->Iterations(RUNS)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// The spread of each wait against the goal, and the minimal program's.
void summarise(const KeepingReporter& reporter) {
  std::printf("Drain after the report (%d runs of %d bytes each):\n", RUNS, REPORT_BYTES);
  for (const auto& [sink, what] : {std::pair{"pty", "pseudo-terminal drained by a thread"},
                                   std::pair{"socket", "socket read by a thread"}}) {
    const Result* result = reporter.result(std::string("BM_drain/") + sink);
    if (result == nullptr) continue;
    const auto value = [&](const std::string& counter) { return result->counters.at(counter); };
    const auto spread_text = [&](const std::string& prefix) {
      return "median " + fixed(value(prefix + "median_us"), 1) + " us, 99 % " +
             fixed(value(prefix + "p99_us"), 1) + " us, worst " +
             fixed(value(prefix + "worst_us"), 1) + " us";
    };
    print_goal(std::string("drain, ") + what, spread_text(""), value("median_us") < GOAL_MICROS,
               "median < 1 ms");
    print_figure("  minimal program, same path", spread_text("minimal_"));
    print_figure("  program's own median cost",
                 fixed(value("median_us") - value("minimal_median_us"), 1) + " us");
    if (value("p99_us") >= GOAL_MICROS && value("minimal_p99_us") >= GOAL_MICROS) {
      print_figure("  99 % over 1 ms for the minimal program too",
                   "the system's acknowledgements, not the program's wait");
    }
  }
}

}  // namespace
}  // namespace kveltar::bench

int main(int argc, char** argv) {
  return kveltar::bench::run_benchmarks(argc, argv, {}, kveltar::bench::summarise);
}

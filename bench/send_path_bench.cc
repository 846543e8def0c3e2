// The send path: a test text of about 50 KB through the printer channel and
// the Linux character-device layer, one write per print statement (a line
// and its line end), against the least any program can do that way, one
// write(2) per line of the same stream into the same sink. Sinks: /dev/null,
// and a pseudo-terminal drained at full speed.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/drained_pty.h"
#include "bench/keeping_reporter.h"
#include "bench/summary_line.h"
#include "device/first_printer_device.h"
#include "printrun/printer_channel.h"

namespace kveltar::bench {
namespace {

constexpr int TEXT_LINES = 640;
constexpr int LINE_LENGTH = 78;
constexpr char DEV_NULL[] = "/dev/null";

enum class Sink { DEV_NULL, PTY };

// The test text: 640 lines of 78 printable characters, 51,200 bytes on the
// wire with their line ends.
const std::vector<std::string>& text_lines() {
  static const std::vector<std::string> lines = [] {
    std::vector<std::string> made;
    for (int line = 0; line < TEXT_LINES; ++line) {
      std::string text;
      for (int column = 0; column < LINE_LENGTH; ++column) {
        text += static_cast<char>(' ' + (line * 7 + column) % 95);
      }
      made.push_back(text);
    }
    return made;
  }();
  return lines;
}

// The bytes the channel puts on the wire for the text: every line and 13, 10.
const std::string& wire_bytes() {
  static const std::string bytes = [] {
    std::string all;
    for (const std::string& line : text_lines()) all += line + "\r\n";
    return all;
  }();
  return bytes;
}

// The sink's path, with a drained pseudo-terminal made for it when needed.
std::string sink_path(Sink sink, std::unique_ptr<DrainedPty>& pty) {
  if (sink == Sink::DEV_NULL) return DEV_NULL;
  pty = std::make_unique<DrainedPty>();
  return pty->slave_path();
}

// The text's print statements, each a line and its line end.
void print_text(PrinterChannel& channel) {
  for (const std::string& line : text_lines()) {
    channel.print_item(line);
    channel.end_line();
  }
}

// The program's way: print statements into the channel, which writes a
// statement at a time. The device is opened and its pace learnt before the
// timing: a device never seen busy waits once, a few milliseconds after its
// first round (see device_pace.h), a cost of the run and not of a statement.
void BM_channel(benchmark::State& state, Sink sink) {
  std::unique_ptr<DrainedPty> pty;
  const auto device = device::make_printer_device(sink_path(sink, pty));
  PrinterChannel channel(*device);
  channel.set_width(UNLIMITED_WIDTH);
  print_text(channel);
  channel.flush();
  for (auto _ : state) print_text(channel);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(wire_bytes().size()));
}

// The sink opened for writing as the device layer opens it, a terminal in
// raw mode; -1 when it cannot be.
int open_raw(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0 || !isatty(fd)) return fd;
  termios settings{};
  if (tcgetattr(fd, &settings) == 0) {
    cfmakeraw(&settings);
    if (tcsetattr(fd, TCSANOW, &settings) == 0) return fd;
  }
  close(fd);
  return -1;
}

// The least a program can do: one blocking write(2) per line and its line
// end into the same sink.
void BM_minimal(benchmark::State& state, Sink sink) {
  std::unique_ptr<DrainedPty> pty;
  const int fd = open_raw(sink_path(sink, pty));
  if (fd < 0) {
    state.SkipWithError("cannot open the sink");
    return;
  }
  const std::string& bytes = wire_bytes();
  const std::size_t line_bytes = LINE_LENGTH + 2;
  for (auto _ : state) {
    for (std::size_t at = 0; at < bytes.size(); at += line_bytes) {
      if (write(fd, bytes.data() + at, line_bytes) != static_cast<ssize_t>(line_bytes)) {
        state.SkipWithError("write failed");
        break;
      }
    }
  }
  close(fd);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}

// Many short repetitions, interleaved at random, so that the medians of the
// channel and of the minimal loop see the same machine.
constexpr int REPETITIONS = 31;
constexpr double REPETITION_SECONDS = 0.2;

BENCHMARK_CAPTURE(BM_channel, dev_null, Sink::DEV_NULL)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(REPETITION_SECONDS)
    ->Repetitions(REPETITIONS)
    ->ComputeStatistics(BEST, best_of);
BENCHMARK_CAPTURE(BM_minimal, dev_null, Sink::DEV_NULL)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(REPETITION_SECONDS)
    ->Repetitions(REPETITIONS)
    ->ComputeStatistics(BEST, best_of);
BENCHMARK_CAPTURE(BM_channel, pty, Sink::PTY)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(REPETITION_SECONDS)
    ->Repetitions(REPETITIONS)
    ->ComputeStatistics(BEST, best_of);
BENCHMARK_CAPTURE(BM_minimal, pty, Sink::PTY)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(REPETITION_SECONDS)
    ->Repetitions(REPETITIONS)
    ->ComputeStatistics(BEST, best_of);

constexpr double RATIO_GOAL = 1.1;

// Bytes per second, the channel against the minimal loop, and the channel's
// own cost per byte above the system call, for one sink. The goal is judged
// on the fastest repetitions: the machine's noise only ever adds time, and
// on a shared machine it moves the medians by more than the goal's margin.
void summarise_sink(const KeepingReporter& reporter, const std::string& sink) {
  const Result* channel = reporter.result("BM_channel/" + sink);
  const Result* minimal = reporter.result("BM_minimal/" + sink);
  if (channel == nullptr || minimal == nullptr) return;
  const double bytes = static_cast<double>(wire_bytes().size());
  const double best_ratio = channel->best_seconds / minimal->best_seconds;
  std::printf(" into %s (%.0f bytes, one write per line, %lld repetitions each, interleaved):\n",
              sink.c_str(), bytes, static_cast<long long>(channel->repetitions));
  print_figure("channel, median / fastest", fixed(bytes / channel->seconds / 1e6, 2) + " / " +
                                                fixed(bytes / channel->best_seconds / 1e6, 2) +
                                                " MB/s");
  print_figure("minimal write(2) loop, median / fastest",
               fixed(bytes / minimal->seconds / 1e6, 2) + " / " +
                   fixed(bytes / minimal->best_seconds / 1e6, 2) + " MB/s");
  print_figure("time ratio of the medians", fixed(channel->seconds / minimal->seconds, 3) + "x");
  print_goal("time ratio of the fastest", fixed(best_ratio, 3) + "x", best_ratio <= RATIO_GOAL,
             "<= 1.10x");
  print_figure("channel's own cost per byte (fastest)",
               fixed((channel->best_seconds - minimal->best_seconds) / bytes * 1e9, 1) + " ns");
}

// The send path's summary for both sinks.
void summarise(const KeepingReporter& reporter) {
  std::printf("Send path\n");
  summarise_sink(reporter, "dev_null");
  summarise_sink(reporter, "pty");
}

}  // namespace
}  // namespace kveltar::bench

int main(int argc, char** argv) {
  return kveltar::bench::run_benchmarks(
      argc, argv,
      {"--benchmark_enable_random_interleaving=true", "--benchmark_report_aggregates_only=true"},
      kveltar::bench::summarise);
}

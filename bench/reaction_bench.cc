// Reaction: the timed run's two hand-overs, on the library's console over a
// real terminal (a pseudo-terminal) and the real printer device layer.
//  - from the last byte the device took (the bell's line end) to the
//    reminder arriving on the terminal;
//  - from a key written into the terminal during the stop wait to the
//    stop reading of the clock.
// An operator thread watches the terminal's output; some time after the
// reminder has arrived, so that the program is surely waiting, it types a key.
// Each program run is followed by a run of the least any program can do for
// the same hand-overs (one write, one poll and read), so that the figures
// show what the kernel's delivery costs and what the program adds.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "bench/drained_pty.h"
#include "bench/keeping_reporter.h"
#include "bench/sample_spread.h"
#include "bench/summary_line.h"
#include "console/console.h"
#include "datafile/text_loader.h"
#include "device/first_printer_device.h"
#include "feature/feature_setting.h"
#include "platform/terminal_linux.h"
#include "printrun/print_run.h"
#include "printrun/printer_channel.h"

namespace kveltar::bench {
namespace {

using std::chrono::microseconds;

// The reminder's first word: the reminder's frame is one terminal write.
constexpr std::string_view REMINDER_WORD = "Remember";
// How long the operator waits after the reminder before typing the key.
constexpr microseconds KEY_DELAY{500};
constexpr int RUNS = 1000;
constexpr char DEV_NULL[] = "/dev/null";
constexpr double GOAL_MICROS = 1000;

// The system clock, noting when each reading was asked for.
class WatchedClock final : public platform::Clock {
 public:
  // The system clock's reading, its moment noted.
  platform::LocalTime local_time() override {
    last_reading_at_ = SteadyClock::now();
    return platform::system_clock().local_time();
  }
  // The system's monotonic clock.
  double monotonic_seconds() override { return platform::system_clock().monotonic_seconds(); }
  // When the last reading was asked for.
  SteadyClock::time_point last_reading_at() const { return last_reading_at_; }

 private:
  SteadyClock::time_point last_reading_at_{};
};

// A device that notes when it has taken each byte.
class WatchedDevice final : public device::PrinterDevice {
 public:
  // Watches the given device.
  explicit WatchedDevice(std::unique_ptr<device::PrinterDevice> device)
      : device_(std::move(device)) {}
  // Opens the watched device.
  std::optional<device::DeviceFailure> open() override { return device_->open(); }
  // Looks at the watched device.
  std::optional<device::DeviceFailure> watch() override { return device_->watch(); }
  // Writes the statement to the watched device and notes when it was handed over.
  std::optional<device::DeviceFailure> write_bytes(std::string_view bytes) override {
    const auto failure = device_->write_bytes(bytes);
    last_taken_at_ = SteadyClock::now();
    return failure;
  }
  // Waits for the watched device and notes when it had taken everything.
  std::optional<device::DeviceFailure> flush() override {
    const auto failure = device_->flush();
    last_taken_at_ = SteadyClock::now();
    return failure;
  }
  // Waits for the watched device.
  std::optional<device::DeviceFailure> drain() override { return device_->drain(); }
  // Closes the watched device.
  void close() override { device_->close(); }
  // When the last byte was taken.
  SteadyClock::time_point last_taken_at() const { return last_taken_at_; }

 private:
  std::unique_ptr<device::PrinterDevice> device_;
  SteadyClock::time_point last_taken_at_{};
};

// The operator: sees the reminder arrive, waits a little and types a key.
class Operator {
 public:
  // Looks for the reminder in the terminal's output (the word may be split
  // across chunks); when it is there, types the key. Runs on the reader thread.
  void on_output(std::string_view bytes, int master) {
    seen_ += bytes;
    if (seen_.find(REMINDER_WORD) == std::string::npos) {
      if (seen_.size() > REMINDER_WORD.size()) seen_.erase(0, seen_.size() - REMINDER_WORD.size());
      return;
    }
    seen_.clear();
    reminder_at_ = SteadyClock::now();
    std::this_thread::sleep_for(KEY_DELAY);
    key_at_ = SteadyClock::now();
    [[maybe_unused]] const ssize_t written = write(master, "k", 1);
  }

  // When the last reminder arrived.
  SteadyClock::time_point reminder_at() const { return reminder_at_; }
  // When the last key was typed.
  SteadyClock::time_point key_at() const { return key_at_; }

 private:
  std::string seen_;
  std::atomic<SteadyClock::time_point> reminder_at_{};
  std::atomic<SteadyClock::time_point> key_at_{};
};

// A short test text: three lines.
TestText short_text() {
  TestText text;
  text.lines = {"Dear Sir,", "this is a short letter.", "Yours"};
  text.line_count = 3;
  return text;
}

// The hand-over times of one run, in microseconds.
struct Reaction {
  double key_to_stop = 0;
  double last_byte_to_reminder = 0;
};

// The samples of one kind of run.
struct Samples {
  std::vector<double> key_to_stop;
  std::vector<double> last_byte_to_reminder;

  // Adds one run's times.
  void add(const Reaction& reaction) {
    key_to_stop.push_back(reaction.key_to_stop);
    last_byte_to_reminder.push_back(reaction.last_byte_to_reminder);
  }
};

// The least a program can do for the same hand-overs: the last byte to
// /dev/null, the reminder's text straight to the terminal, one poll and one
// read of the key, a clock reading.
Reaction minimal_run(int null_fd, int tty_fd, const Operator& watcher) {
  static constexpr std::string_view REMINDER_TEXT =
      "\x1b[24;1HRemember . . . press a key to stop the clock . . . ";
  [[maybe_unused]] ssize_t done = write(null_fd, "\n", 1);
  const SteadyClock::time_point last_taken_at = SteadyClock::now();
  done = write(tty_fd, REMINDER_TEXT.data(), REMINDER_TEXT.size());
  pollfd key{tty_fd, POLLIN, 0};
  poll(&key, 1, -1);
  char bytes[16];
  done = read(tty_fd, bytes, sizeof bytes);
  const SteadyClock::time_point stop_at = SteadyClock::now();
  return {micros_between(watcher.key_at(), stop_at),
          micros_between(last_taken_at, watcher.reminder_at())};
}

// Sets the counters of one kind of run: "<prefix>key_median_us" and so on.
void set_counters(benchmark::State& state, const std::string& prefix, const Samples& samples) {
  const std::pair<const char*, const std::vector<double>&> kinds[] = {
      {"key", samples.key_to_stop}, {"reminder", samples.last_byte_to_reminder}};
  for (const auto& [name, values] : kinds) {
    const Spread spread = spread_of(values);
    state.counters[prefix + name + "_median_us"] = spread.median;
    state.counters[prefix + name + "_p99_us"] = spread.p99;
    state.counters[prefix + name + "_worst_us"] = spread.worst;
  }
}

// One timed run after another, each followed by a minimal run; each starts
// on a cleared screen, so that the reminder is drawn once per run and no
// scrolling redraws an older one.
void BM_reaction(benchmark::State& state) {
  Operator watcher;
  DrainedPty pty(
      [&watcher](std::string_view bytes, int master) { watcher.on_output(bytes, master); });
  std::string failure;
  const auto terminal =
      platform::LinuxTerminal::open(pty.slave_path().c_str(), "xterm-256color", failure);
  if (!terminal) {
    state.SkipWithError(failure.c_str());
    return;
  }
  Console console(*terminal);
  console.init_console();
  WatchedDevice device(device::make_printer_device(DEV_NULL));
  PrinterChannel channel(device);
  WatchedClock clock;
  const TestText text = short_text();
  const FeatureSetting feature;
  const int null_fd = open(DEV_NULL, O_WRONLY | O_CLOEXEC);
  const int tty_fd = open(pty.slave_path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (null_fd < 0 || tty_fd < 0) {
    state.SkipWithError("cannot open the minimal program's descriptors");
    return;
  }
  Samples program;
  Samples minimal;
  for (auto _ : state) {
    console.clear_screen();
    run_print_test(text, feature, 1, channel, console, clock);
    const Reaction reaction{micros_between(watcher.key_at(), clock.last_reading_at()),
                            micros_between(device.last_taken_at(), watcher.reminder_at())};
    program.add(reaction);
    state.SetIterationTime(reaction.key_to_stop / 1e6);
    minimal.add(minimal_run(null_fd, tty_fd, watcher));
  }
  close(tty_fd);
  close(null_fd);
  set_counters(state, "", program);
  set_counters(state, "minimal_", minimal);
}

BENCHMARK(BM_reaction)->Iterations(RUNS)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Median and worst of each hand-over against the goal.
void summarise(const KeepingReporter& reporter) {
  const Result* result = reporter.result("BM_reaction");
  if (result == nullptr) return;
  std::printf("Reaction (%d timed runs, console on a pseudo-terminal, printer /dev/null):\n", RUNS);
  // "median 80.1 us, 99 % 150.2 us, worst 503.0 us" of one counter group.
  const auto spread_text = [&](const std::string& counter) {
    const auto value = [&](const char* which) { return result->counters.at(counter + which); };
    return "median " + fixed(value("_median_us"), 1) + " us, 99 % " + fixed(value("_p99_us"), 1) +
           " us, worst " + fixed(value("_worst_us"), 1) + " us";
  };
  const auto report = [&](const std::string& what, const std::string& counter) {
    const double median = result->counters.at(counter + "_median_us");
    const double worst = result->counters.at(counter + "_worst_us");
    const double minimal_median = result->counters.at("minimal_" + counter + "_median_us");
    const double minimal_worst = result->counters.at("minimal_" + counter + "_worst_us");
    print_goal(what, spread_text(counter), worst < GOAL_MICROS, "< 1 ms");
    print_figure("  minimal program, same path", spread_text("minimal_" + counter));
    if (worst >= GOAL_MICROS && minimal_worst >= GOAL_MICROS) {
      print_figure("  worst over 1 ms for the minimal program too",
                   "the system's scheduling, not the program's work");
    }
    print_figure("  median ratio program / minimal", fixed(median / minimal_median, 2) + "x");
    print_figure("  program's own median cost", fixed(median - minimal_median, 1) + " us");
  };
  report("key typed -> stop reading", "key");
  report("last byte taken -> reminder on the terminal", "reminder");
}

}  // namespace
}  // namespace kveltar::bench

int main(int argc, char** argv) {
  return kveltar::bench::run_benchmarks(argc, argv, {}, kveltar::bench::summarise);
}

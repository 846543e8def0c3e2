// Redraw: from a resize (SIGWINCH) or a continue after a stop (SIGCONT) to
// the whole screen arriving on the terminal, while the program is held in a
// printer device's wait (the text printing on a printer that takes nothing
// for now), on the library's console over a real terminal (a
// pseudo-terminal) and the real printer device layer. Each signal is sent at
// a random moment, so that some land in a poll and some between two.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "bench/drained_pty.h"
#include "bench/keeping_reporter.h"
#include "bench/sample_spread.h"
#include "bench/summary_line.h"
#include "console/console.h"
#include "device/character_printer_device_linux.h"
#include "device/wait_hook.h"
#include "platform/terminal_linux.h"

namespace kveltar::bench {
namespace {

using std::chrono::milliseconds;

// How the renderer begins a whole screen: the screen erased.
constexpr std::string_view WHOLE_SCREEN = "\x1b[2J";
constexpr int SAMPLES = 60;
constexpr double GOAL_MILLIS = 100;
// Far longer than the run, so the printer that takes nothing never times out.
constexpr milliseconds NO_PROGRESS_TIMEOUT{600'000};

// Notes when each whole screen arrives on the terminal; a waiter can wait for the next.
class ScreenWatcher {
 public:
  // Looks for the start of a whole screen (it comes in one write, so in one chunk).
  void on_output(std::string_view bytes) {
    if (bytes.find(WHOLE_SCREEN) == std::string_view::npos) return;
    std::lock_guard<std::mutex> lock(mutex_);
    last_at_ = SteadyClock::now();
    ++count_;
    arrived_.notify_all();
  }
  // How many whole screens have arrived.
  int count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
  }
  // Waits until more than `seen` have arrived (up to a second); when the last did, or nothing.
  std::optional<SteadyClock::time_point> wait_beyond(int seen) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!arrived_.wait_for(lock, std::chrono::seconds(1), [&] { return count_ > seen; })) {
      return std::nullopt;
    }
    return last_at_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  int count_ = 0;
  SteadyClock::time_point last_at_{};
};

// The samples of one signal, in microseconds; a signal that brought no screen
// within a second counts as a second.
struct Signalled {
  int signal_number;
  const char* name;
  std::vector<double> micros;
};

// Sends each signal SAMPLES times at random moments and times the screen it brings.
void take_samples(ScreenWatcher& screens, std::vector<Signalled>& signals) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> pause_ms(0, 120);
  std::this_thread::sleep_for(milliseconds(300));  // the writer is surely waiting by now
  for (int sample = 0; sample < SAMPLES; ++sample) {
    for (Signalled& signal : signals) {
      std::this_thread::sleep_for(milliseconds(pause_ms(random)));
      const int seen = screens.count();
      const SteadyClock::time_point sent = SteadyClock::now();
      kill(getpid(), signal.signal_number);
      const auto arrived = screens.wait_beyond(seen);
      signal.micros.push_back(arrived ? micros_between(sent, *arrived) : 1e6);
    }
  }
}

// Blocks the terminal's signals in the calling thread (and the threads it
// starts), or unblocks them: they must reach the program's own thread.
void block_terminal_signals(bool block) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGWINCH);
  sigaddset(&set, SIGCONT);
  pthread_sigmask(block ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

// The program's thread writes lines to a printer that takes nothing, so it
// waits in the device; meanwhile the sampler sends the signals, then reads
// the printer's line so that the writer can finish.
void BM_redraw_while_printing(benchmark::State& state) {
  ScreenWatcher screens;
  block_terminal_signals(true);
  DrainedPty terminal_pty([&screens](std::string_view bytes, int) { screens.on_output(bytes); });
  block_terminal_signals(false);
  PseudoTerminal printer_pty;
  std::string failure;
  const auto terminal =
      platform::LinuxTerminal::open(terminal_pty.slave_path().c_str(), "xterm-256color", failure);
  device::CharacterPrinterDevice printer(printer_pty.slave_path(), NO_PROGRESS_TIMEOUT);
  if (!terminal || printer.open()) {
    state.SkipWithError(terminal ? "cannot open the printer's line" : failure.c_str());
    return;
  }
  Console console(*terminal);
  console.init_console();
  console.write_line(". . . Running!");
  device::set_wait_hook([&console] { console.redraw_when_asked(); });
  std::vector<Signalled> signals = {{SIGWINCH, "SIGWINCH", {}}, {SIGCONT, "SIGCONT", {}}};
  std::atomic<bool> sampled = false;
  std::atomic<bool> finished = false;
  block_terminal_signals(true);
  std::thread sampler([&] {
    take_samples(screens, signals);
    sampled = true;
    while (!finished) printer_pty.read(65536, 50);
  });
  block_terminal_signals(false);
  const std::string line = std::string(78, 'x') + "\r\n";
  for (auto _ : state) {
    while (!sampled) printer.write_bytes(line);  // waits in the device once the line is full
    printer.flush();
  }
  finished = true;
  sampler.join();
  printer.close();
  device::set_wait_hook(nullptr);
  for (const Signalled& signal : signals) {
    const Spread spread = spread_of(signal.micros);
    state.counters[std::string(signal.name) + "_median_ms"] = spread.median / 1000;
    state.counters[std::string(signal.name) + "_p99_ms"] = spread.p99 / 1000;
    state.counters[std::string(signal.name) + "_worst_ms"] = spread.worst / 1000;
  }
}

BENCHMARK(BM_redraw_while_printing)->Iterations(1)->Unit(benchmark::kMillisecond);

// Median and worst of each signal against the goal.
void summarise(const KeepingReporter& reporter) {
  const Result* result = reporter.result("BM_redraw_while_printing");
  if (result == nullptr) return;
  std::printf("Redraw while a printer keeps the program waiting (%d signals of each kind):\n",
              SAMPLES);
  for (const char* name : {"SIGWINCH", "SIGCONT"}) {
    const auto value = [&](const char* which) {
      return result->counters.at(std::string(name) + which);
    };
    const std::string figure = "median " + fixed(value("_median_ms"), 2) + " ms, 99 % " +
                               fixed(value("_p99_ms"), 2) + " ms, worst " +
                               fixed(value("_worst_ms"), 2) + " ms";
    print_goal(std::string(name) + " -> whole screen on the terminal", figure,
               value("_worst_ms") < GOAL_MILLIS, "< 100 ms");
  }
}

}  // namespace
}  // namespace kveltar::bench

int main(int argc, char** argv) {
  return kveltar::bench::run_benchmarks(argc, argv, {}, kveltar::bench::summarise);
}

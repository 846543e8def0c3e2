// The test printer: a pseudo-terminal that stands in for a printer and
// records every byte it is sent.
//
//   test_printer [--rate CPS] [--stop-after N] [--hang-up-after N]
//                [--exit-on-close] OUTPUT_FILE
//
// It makes a pseudo-terminal, prints the path of its slave side on the first
// line of standard output (flushed at once; give it to the program as LPT1),
// and appends every byte a writer sends there to OUTPUT_FILE (created or
// emptied first) as soon as it arrives.
//
//   --rate CPS         take at most CPS bytes per second on average. The
//                      writer is held back by stopping the line's output, so
//                      it sees a slow printer, not a fast one with a buffer.
//   --stop-after N     take N bytes, then none: the line's output stays
//                      stopped, and the writer's bytes no longer go anywhere
//                      (a printer that is not ready: "Device timeout").
//   --hang-up-after N  take N bytes, then close the pseudo-terminal and exit:
//                      the writer's next write fails.
//   --exit-on-close    exit once a writer has opened the line, sent at least
//                      one byte and closed it again, and everything it sent
//                      that is to be taken is in the file.
//
// SIGTERM, SIGINT or SIGHUP end it with everything taken so far in the file.
// Exit status 0; 2 for a bad command line; 1 when the pseudo-terminal or the
// file cannot be made or written.
//
// How the writer is held back: the line's settings belong to its slave side,
// and the writer puts them in raw mode when it opens it. Once bytes arrive the
// test printer turns input flow control (IXON) on through the master side and
// sends the line's STOP character, which stops the slave's output; START lets
// it go on. The writer's own output stays raw.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "testing/pseudo_terminal.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr int EXIT_OK = 0;
constexpr int EXIT_IO_FAILURE = 1;
constexpr int EXIT_USAGE = 2;
// How long to wait between looks while no writer has the line open.
constexpr int IDLE_POLL_MS = 20;
// The longest wait for bytes before the loop looks at its state again.
constexpr int BUSY_POLL_MS = 100;

volatile std::sig_atomic_t ending_signal = 0;

// Notes the signal; the main loop ends at its next wake-up.
void on_ending_signal(int signal) { ending_signal = signal; }

struct Options {
  double rate = 0;  // bytes per second; 0: as fast as the writer sends
  std::optional<std::uint64_t> stop_after;
  std::optional<std::uint64_t> hang_up_after;
  bool exit_on_close = false;
  std::string output_path;
};

// A whole non-negative number, or nothing.
std::optional<std::uint64_t> parse_count(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

// The options of the command line, or nothing when it is not understood.
std::optional<Options> parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--exit-on-close") {
      options.exit_on_close = true;
    } else if (arg == "--rate" && has_value) {
      const auto rate = parse_count(argv[++i]);
      if (!rate || *rate == 0) return std::nullopt;
      options.rate = static_cast<double>(*rate);
    } else if (arg == "--stop-after" && has_value) {
      options.stop_after = parse_count(argv[++i]);
      if (!options.stop_after) return std::nullopt;
    } else if (arg == "--hang-up-after" && has_value) {
      options.hang_up_after = parse_count(argv[++i]);
      if (!options.hang_up_after) return std::nullopt;
    } else if (!arg.starts_with("--") && options.output_path.empty()) {
      options.output_path = arg;
    } else {
      return std::nullopt;
    }
  }
  if (options.output_path.empty()) return std::nullopt;
  return options;
}

// The master side of the pseudo-terminal, with the flow control of its slave.
class Line {
 public:
  explicit Line(kveltar::PseudoTerminal& pty) : pty_(pty) {}

  int master() const { return pty_.master(); }

  // Stops or restarts the slave's output; does nothing when it already is so.
  void hold(bool stopped) {
    termios settings{};
    if (tcgetattr(master(), &settings) != 0) return;
    // Raw mode set by a (new) writer turns IXON off, which restarts the line.
    if ((settings.c_iflag & IXON) == 0) {
      stopped_ = false;
      if (!stopped) return;
      settings.c_iflag |= IXON;
      if (tcsetattr(master(), TCSANOW, &settings) != 0) return;
    }
    if (stopped == stopped_) return;
    const cc_t control = settings.c_cc[stopped ? VSTOP : VSTART];
    if (write(master(), &control, 1) == 1) stopped_ = stopped;
  }

  // Closes the master side: the slave is hung up.
  void hang_up() { pty_.hang_up(); }

 private:
  kveltar::PseudoTerminal& pty_;
  bool stopped_ = false;
};

// Writes all bytes to the file; false when it cannot.
bool write_all(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// The recording printer: what it has taken and what it may take next.
class Recorder {
 public:
  Recorder(const Options& options, Line& line, int output)
      : options_(options), line_(line), output_(output) {}

  // Runs until a signal, a hang-up, or (when asked) the writer's close.
  // Returns the exit status.
  int run() {
    while (ending_signal == 0) {
      if (limit_reached(options_.hang_up_after)) {
        line_.hang_up();
        return EXIT_OK;
      }
      const bool may_take = !limit_reached(options_.stop_after) && within_rate();
      if (writer_seen_) line_.hold(!may_take);
      pollfd ready{line_.master(), static_cast<short>(may_take ? POLLIN : 0), 0};
      if (poll(&ready, 1, wait_ms(may_take)) <= 0) continue;
      // Hung up without input: no writer has the line open, yet or any more.
      // A read tells whether anything it sent is still on its way.
      const bool hung_up = (ready.revents & POLLHUP) != 0;
      const Taken taken = may_take ? take() : Taken::NOTHING;
      if (taken == Taken::FILE_FAILED) return EXIT_IO_FAILURE;
      if (taken == Taken::NOTHING && hung_up) {
        // Only a read that found nothing tells that nothing is left: bytes
        // sent before the close may still wait while the rate holds them.
        if (writer_seen_ && options_.exit_on_close && may_take) return EXIT_OK;
        poll(nullptr, 0, IDLE_POLL_MS);
      }
    }
    return take_what_is_left();
  }

 private:
  // True when the count of bytes taken has reached the given limit.
  bool limit_reached(std::optional<std::uint64_t> limit) const {
    return limit && taken_ >= *limit;
  }

  enum class Taken { SOME, NOTHING, FILE_FAILED };

  // True while the bytes taken stay within the rate since the first byte.
  bool within_rate() const {
    if (options_.rate == 0 || !writer_seen_) return true;
    return static_cast<double>(taken_) < allowed_at(SteadyClock::now());
  }

  // The bytes the rate allows by the given time: one at the first byte, then CPS per second.
  double allowed_at(SteadyClock::time_point when) const {
    const std::chrono::duration<double> since = when - first_byte_at_;
    return 1 + options_.rate * since.count();
  }

  // How long to wait for the next event: until the rate allows a byte again
  // when held back by it, but never longer than a short while.
  int wait_ms(bool may_take) const {
    if (may_take || options_.rate == 0 || limit_reached(options_.stop_after)) return BUSY_POLL_MS;
    const double behind = static_cast<double>(taken_) - allowed_at(SteadyClock::now());
    // Never below 0: the rate may already allow the byte by now, and a
    // negative time would be a wait without end.
    return std::clamp(static_cast<int>(behind / options_.rate * 1000) + 1, 0, BUSY_POLL_MS);
  }

  // Reads what has arrived, up to the next limit, into the file.
  Taken take() {
    char chunk[4096];
    std::size_t room = sizeof chunk;
    for (const auto limit : {options_.stop_after, options_.hang_up_after}) {
      if (limit && *limit - taken_ < room) room = static_cast<std::size_t>(*limit - taken_);
    }
    if (room == 0) return Taken::NOTHING;
    const ssize_t got = read(line_.master(), chunk, room);
    if (got <= 0) return Taken::NOTHING;  // EAGAIN, or EIO: no writer and nothing left
    if (!writer_seen_) first_byte_at_ = SteadyClock::now();
    writer_seen_ = true;
    taken_ += static_cast<std::uint64_t>(got);
    const bool written = write_all(output_, chunk, static_cast<std::size_t>(got));
    return written ? Taken::SOME : Taken::FILE_FAILED;
  }

  // At a signal: stops the line and takes what has already arrived (the rate
  // no longer counts, the limits do). Returns the exit status.
  int take_what_is_left() {
    if (writer_seen_) line_.hold(true);
    Taken taken = Taken::SOME;
    while (taken == Taken::SOME) taken = take();
    return taken == Taken::FILE_FAILED ? EXIT_IO_FAILURE : EXIT_OK;
  }

  const Options& options_;
  Line& line_;
  int output_;
  std::uint64_t taken_ = 0;
  bool writer_seen_ = false;
  SteadyClock::time_point first_byte_at_{};
};

// Routes the ending signals to the flag, without restarting the waits they interrupt.
void catch_ending_signals() {
  struct sigaction action {};
  action.sa_handler = on_ending_signal;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Options> options = parse_options(argc, argv);
  if (!options) {
    std::fputs(
        "usage: test_printer [--rate CPS] [--stop-after N] [--hang-up-after N] "
        "[--exit-on-close] OUTPUT_FILE\n",
        stderr);
    return EXIT_USAGE;
  }
  catch_ending_signals();
  const int output =
      open(options->output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (output < 0) {
    std::fprintf(stderr, "test_printer: %s\n", std::strerror(errno));
    return EXIT_IO_FAILURE;
  }
  std::optional<kveltar::PseudoTerminal> pty;
  try {
    pty.emplace();
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "test_printer: %s\n", failure.what());
    return EXIT_IO_FAILURE;
  }
  pty->make_nonblocking();
  std::printf("%s\n", pty->slave_path().c_str());
  std::fflush(stdout);
  Line line(*pty);
  Recorder recorder(*options, line, output);
  const int status = recorder.run();
  close(output);
  return status;
}

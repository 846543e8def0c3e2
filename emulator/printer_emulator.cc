// The test printer: a pseudo-terminal that stands in for a printer and
// records every byte it is sent.
//
//   printer_emulator [--rate CPS] [--buffer BYTES] [--horn-file PATH]
//                [--stop-after N] [--hang-up-after N] [--exit-on-close]
//                OUTPUT_FILE
//
// It makes a pseudo-terminal, prints the path of its slave side on the first
// line of standard output (flushed at once; give it to the program as LPT1),
// and appends every byte a writer sends there to OUTPUT_FILE (created or
// emptied first) as soon as it arrives. When it ends, it lays what it
// printed out on pages, beside OUTPUT_FILE with its extension replaced: a
// PDF of every page (.pdf) and a PNG image of the first page (.png).
//
//   --rate CPS         print CPS bytes per second; an idle printer saves up no
//                      speed for later. The writer is held back by stopping
//                      the line's output while the printer has no room, so
//                      it sees a slow printer.
//   --buffer BYTES     the printer's input memory: bytes are taken as fast as
//                      the writer sends them until it is full, and printed
//                      from it at the rate. 0 (the default): the writer sees
//                      the printer's own pace.
//   --horn-file PATH   when the printer prints a bell byte (at the rate, after
//                      everything before it), append a line with the time to
//                      PATH (a file, a FIFO that a reader has open, or
//                      /dev/fd/N for a descriptor):
//                      "HH:MM:SS.uuuuuu horn: the bell printed S s after the
//                      first byte". The bell byte alone also goes to the
//                      terminal the test printer was started from, if any.
//   --stop-after N     take N bytes, then none: the line's output stays
//                      stopped, and the writer's bytes no longer go anywhere
//                      (a printer that is not ready: "Device timeout"). A
//                      pseudo-terminal takes a write whole, so the rest of
//                      the write that crosses N, and what else the writer
//                      sent before the stop, wait in the line untaken.
//   --hang-up-after N  take N bytes, then close the pseudo-terminal and exit:
//                      the writer's next write fails.
//   --exit-on-close    exit once a writer has opened the line, sent at least
//                      one byte and closed it again, and everything it sent
//                      that is to be taken is in the file and printed.
//
// SIGTERM, SIGINT or SIGHUP end it with everything taken so far in the file.
// Exit status 0; 2 for a bad command line; 1 when the pseudo-terminal or the
// file cannot be made or written.
//
// How the writer is held back: the test printer stops the slave side's output
// itself (tcflow on a descriptor of its own), which takes effect at once and
// whatever modes the writer sets. A STOP character would act only once the
// kernel has passed it through the line's input, and by then the writer may
// have sent kilobytes more. The writer's modes stay as it set them.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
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
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/pseudo_terminal.h"
#include "platform/write_all.h"
#include "emulator/horn.h"
#include "emulator/paper.h"
#include "emulator/print_pace.h"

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
  std::uint64_t buffer = 0;
  std::string horn_path;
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
    } else if (arg == "--buffer" && has_value) {
      const auto buffer = parse_count(argv[++i]);
      if (!buffer) return std::nullopt;
      options.buffer = *buffer;
    } else if (arg == "--horn-file" && has_value) {
      options.horn_path = argv[++i];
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
  // Until the first byte arrives the line's slave side is held open here
  // too: the master then reports no hang-up while no writer has opened it,
  // and a poll wakes at the first byte itself instead of at the next look.
  explicit Line(kveltar::PseudoTerminal& pty)
      : pty_(pty), waiting_slave_(open_slave()) {}
  ~Line() { writer_arrived(); }
  Line(const Line&) = delete;
  Line& operator=(const Line&) = delete;

  // Lets go of the slave side once a writer has sent its first byte, so that
  // its close is seen as a hang-up.
  void writer_arrived() {
    if (waiting_slave_ >= 0) close(waiting_slave_);
    waiting_slave_ = -1;
  }

  int master() const { return pty_.master(); }

  // The bytes the writer has sent that wait in the line to be read.
  std::uint64_t waiting_bytes() const {
    int count = 0;
    return ioctl(master(), FIONREAD, &count) == 0 ? static_cast<std::uint64_t>(count) : 0;
  }

  // Stops or restarts the slave's output; does nothing when it already is so.
  // A stop takes effect before this returns: every write the writer makes
  // from then on finds the line stopped.
  void hold(bool stopped) {
    if (stopped == stopped_) return;
    const int slave = waiting_slave_ >= 0 ? waiting_slave_ : open_slave();
    if (slave < 0) return;
    if (tcflow(slave, stopped ? TCOOFF : TCOON) == 0) stopped_ = stopped;
    if (slave != waiting_slave_) close(slave);
  }

  // Closes the master side: the slave is hung up.
  void hang_up() { pty_.hang_up(); }

 private:
  // A descriptor of the slave side of its own, never a controlling terminal.
  int open_slave() const {
    return open(pty_.slave_path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  }

  kveltar::PseudoTerminal& pty_;
  int waiting_slave_;
  bool stopped_ = false;
};

// The recording printer: what it has taken, what it has printed and what it
// may take next.
class Recorder {
 public:
  Recorder(const Options& options, Line& line, int output, kveltar::tools::Horn& horn)
      : options_(options),
        line_(line),
        output_(output),
        horn_(horn),
        pace_(options.rate, options.buffer),
        started_at_(SteadyClock::now()) {}

  // Runs until a signal, a hang-up, or (when asked) the writer's close.
  // Returns the exit status.
  int run() {
    while (ending_signal == 0) {
      if (!sound_printed_bells()) return EXIT_IO_FAILURE;
      if (limit_reached(options_.hang_up_after)) {
        line_.hang_up();
        return EXIT_OK;
      }
      const bool may_take = room_now() > 0;
      if (writer_seen_) hold_while_full();
      pollfd ready{line_.master(), static_cast<short>(may_take ? POLLIN : 0), 0};
      const timespec wait = wait_time(BUSY_POLL_MS);
      if (ppoll(&ready, 1, &wait, nullptr) <= 0) continue;
      // Hung up without input: no writer has the line open, yet or any more.
      // A read tells whether anything it sent is still on its way.
      const bool hung_up = (ready.revents & POLLHUP) != 0;
      const Taken taken = may_take ? take() : Taken::NOTHING;
      if (taken == Taken::FILE_FAILED) return EXIT_IO_FAILURE;
      if (taken == Taken::NOTHING && hung_up) {
        // Only a read that found nothing tells that nothing is left: bytes
        // sent before the close may still wait while the printer has no room.
        if (writer_seen_ && options_.exit_on_close && may_take && pace_.idle()) return EXIT_OK;
        const timespec idle = wait_time(IDLE_POLL_MS);
        ppoll(nullptr, 0, &idle, nullptr);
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

  // Seconds since the test printer started, on the steady clock.
  double now() const { return seconds_at(SteadyClock::now()); }
  double seconds_at(SteadyClock::time_point when) const {
    return std::chrono::duration<double>(when - started_at_).count();
  }

  // How long to wait for the next event: until the printer's next change
  // (room, a bell, the last byte printed), but never longer than longest_ms.
  timespec wait_time(int longest_ms) const {
    double seconds = longest_ms / 1000.0;
    if (const auto next = pace_.next_change()) seconds = std::clamp(*next - now(), 0.0, seconds);
    const auto nanoseconds = static_cast<long>(seconds * 1e9);
    return timespec{nanoseconds / 1'000'000'000, nanoseconds % 1'000'000'000};
  }

  // Sounds the horn for every bell the head has printed by now; false when
  // the status line could not be written.
  bool sound_printed_bells() {
    const SteadyClock::time_point steady_now = SteadyClock::now();
    const auto system_now = std::chrono::system_clock::now();
    for (const double printed : pace_.print_until(seconds_at(steady_now))) {
      const std::chrono::duration<double> ago(seconds_at(steady_now) - printed);
      const auto printed_at =
          system_now - std::chrono::duration_cast<std::chrono::system_clock::duration>(ago);
      if (!horn_.sound(printed_at, printed - seconds_at(first_byte_at_))) return false;
    }
    return true;
  }

  // How many more bytes the printer takes now: its room, up to the next limit.
  std::uint64_t room_now() {
    std::uint64_t room = pace_.room(now());
    for (const auto limit : {options_.stop_after, options_.hang_up_after}) {
      if (limit) room = std::min(room, *limit - taken_);
    }
    return room;
  }

  // Stops the writer while what it has sent already, waiting in the line,
  // fills the printer's room; lets it go on once there is room beyond that.
  void hold_while_full() { line_.hold(line_.waiting_bytes() >= room_now()); }

  // Reads what has arrived, up to the printer's room, into the file. When
  // the bytes are in the file, the writer already meets the printer's state
  // after them: a line stopped at a limit is stopped.
  Taken take() {
    char chunk[4096];
    const auto room = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof chunk, room_now()));
    if (room == 0) return Taken::NOTHING;
    const ssize_t got = read(line_.master(), chunk, room);
    if (got <= 0) return Taken::NOTHING;  // EAGAIN, or EIO: no writer and nothing left
    if (!writer_seen_) {
      first_byte_at_ = SteadyClock::now();
      line_.writer_arrived();
    }
    writer_seen_ = true;
    taken_ += static_cast<std::uint64_t>(got);
    pace_.take(std::string_view(chunk, static_cast<std::size_t>(got)), now());
    hold_while_full();
    const bool written =
        kveltar::platform::write_all(output_, {chunk, static_cast<std::size_t>(got)});
    return written ? Taken::SOME : Taken::FILE_FAILED;
  }

  // At a signal: stops the line and takes what has already arrived (the rate
  // no longer counts, the limits do). Returns the exit status.
  int take_what_is_left() {
    if (writer_seen_) line_.hold(true);
    pace_ = kveltar::tools::PrintPace(0, 0);
    Taken taken = Taken::SOME;
    while (taken == Taken::SOME) taken = take();
    return taken == Taken::FILE_FAILED ? EXIT_IO_FAILURE : EXIT_OK;
  }

  const Options& options_;
  Line& line_;
  int output_;
  kveltar::tools::Horn& horn_;
  kveltar::tools::PrintPace pace_;
  SteadyClock::time_point started_at_;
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

// Lays out what was printed on pages and writes them beside the raw output;
// false (with a message) when that cannot be done.
bool write_paper_of(const std::string& output_path) {
  std::ifstream raw(output_path, std::ios::binary);
  const std::string printed{std::istreambuf_iterator<char>(raw), std::istreambuf_iterator<char>()};
  const std::optional<std::string> failed = kveltar::tools::write_paper(
      kveltar::tools::lay_out_pages(printed), kveltar::tools::paper_pdf_path(output_path),
      kveltar::tools::paper_png_path(output_path));
  if (failed) std::fprintf(stderr, "printer_emulator: %s\n", failed->c_str());
  return !failed;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Options> options = parse_options(argc, argv);
  if (!options) {
    std::fputs(
        "usage: printer_emulator [--rate CPS] [--buffer BYTES] [--horn-file PATH] "
        "[--stop-after N] [--hang-up-after N] [--exit-on-close] OUTPUT_FILE\n",
        stderr);
    return EXIT_USAGE;
  }
  catch_ending_signals();
  const int output =
      open(options->output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (output < 0) {
    std::fprintf(stderr, "printer_emulator: %s\n", std::strerror(errno));
    return EXIT_IO_FAILURE;
  }
  const int horn_status = options->horn_path.empty()
                              ? -1
                              : open(options->horn_path.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (!options->horn_path.empty() && horn_status < 0) {
    std::fprintf(stderr, "printer_emulator: %s: %s\n", options->horn_path.c_str(), std::strerror(errno));
    return EXIT_IO_FAILURE;
  }
  kveltar::tools::Horn horn(kveltar::tools::open_starting_terminal(), horn_status);
  std::optional<kveltar::PseudoTerminal> pty;
  try {
    pty.emplace();
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "printer_emulator: %s\n", failure.what());
    return EXIT_IO_FAILURE;
  }
  pty->make_nonblocking();
  std::printf("%s\n", pty->slave_path().c_str());
  std::fflush(stdout);
  Line line(*pty);
  Recorder recorder(*options, line, output, horn);
  const int status = recorder.run();
  close(output);
  if (status != EXIT_OK) return status;
  return write_paper_of(options->output_path) ? EXIT_OK : EXIT_IO_FAILURE;
}

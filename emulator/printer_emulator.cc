// The printer emulator: a pseudo-terminal that stands in for a printer of a
// chosen kind (a plain line printer, an ESC/P dot-matrix printer, a PCL
// laser printer), records every byte it is sent, keeps that printer's pace
// and, when it ends, draws the pages it printed. `printer_emulator --help`
// lists its options, printers and files (HELP below).
//
// How the writer is held back: the emulator stops the slave side's output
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
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

#include "platform/pseudo_terminal.h"
#include "platform/write_all.h"
#include "emulator/horn.h"
#include "emulator/paper.h"
#include "emulator/print_pace.h"
#include "emulator/printer_pace.h"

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
  kveltar::tools::PrinterSetup printer;
  double ppm = 0;         // laser: pages a minute; 0: each page as soon as it is in
  double first_page = 0;  // laser: seconds from a page's last byte to its coming out, when idle
  std::optional<std::uint64_t> buffer;
  std::string horn_path;
  std::optional<std::uint64_t> stop_after;
  std::optional<std::uint64_t> hang_up_after;
  bool exit_on_close = false;
  bool help = false;
  std::string output_path;
};

constexpr char USAGE[] =
    "usage: printer_emulator [--printer line|dot-matrix|laser] [--wide] [--rate CPS]\n"
    "         [--ppm N] [--first-page S] [--buffer BYTES] [--horn-file PATH]\n"
    "         [--stop-after N] [--hang-up-after N] [--exit-on-close] OUTPUT_FILE\n";

constexpr char HELP[] =
    "\n"
    "A pseudo-terminal that stands in for a printer. Its path is the first line\n"
    "on standard output (give it to the program as LPT1); every byte a writer\n"
    "sends there is appended to OUTPUT_FILE (emptied first) as it arrives.\n"
    "\n"
    "Printers (--printer):\n"
    "  line        the default: a plain printer that obeys no command; 66 lines a\n"
    "              page, 80 columns (a page with a longer line condensed to 132)\n"
    "  dot-matrix  ESC/P on continuous paper 8.5 x 11 in, 80 columns at 10 cpi:\n"
    "              Esc E/F emphasized, Esc G/H double-strike, Esc - n underline,\n"
    "              SI, Esc SI condensed (17.1 cpi), DC2 ends it, Esc P/M/g 10, 12,\n"
    "              15 cpi, SO, Esc SO, Esc W n double width, DC4 ends SO, Esc 0,\n"
    "              Esc 2, Esc 3 n, Esc A n line spacing, Esc x n letter quality,\n"
    "              Esc @ reset, Esc C n, Esc C 0 n form length; a line longer\n"
    "              than the carriage goes on on the next line\n"
    "  laser       PCL 5 on letter paper: text from 0.5 in down, 60 lines at 6 lpi,\n"
    "              from 0.25 in in, 80 columns at 10 cpi, clipped at the right\n"
    "              margin: Esc E reset (prints a page that holds text), Esc & l # O\n"
    "              orientation, Esc ( s # H pitch, Esc & k # S pitch mode,\n"
    "              Esc ( s # B stroke weight (3 and up bold), Esc & l # D lines an\n"
    "              inch, Esc & l # E top margin, Esc & l # F text length,\n"
    "              Esc & s # C end-of-line wrap (0 on), form feed\n"
    "Every other command is skipped with its parameters and data, never printed.\n"
    "\n"
    "Options:\n"
    "  --printer KIND     the printer emulated (above); line when not given\n"
    "  --wide             dot-matrix: a wide carriage, 136 columns on 14 7/8 in paper\n"
    "  --rate CPS         line: bytes a second; dot-matrix: characters a second in\n"
    "                     draft at 10 cpi; 12, 15 and 17.1 cpi print proportionally\n"
    "                     more a second, double width half as many, letter quality\n"
    "                     a quarter, emphasized and double-strike half; the paper\n"
    "                     feeds at 4.5 in a second after 8 ms (a line feed of 1/6 in\n"
    "                     45 ms, a whole form 2.45 s). Not given: as fast as they\n"
    "                     come\n"
    "  --ppm N            laser: pages a minute (not given: as fast as pages come)\n"
    "  --first-page S     laser: seconds from a page's last byte to its coming out\n"
    "                     (default 0); the next page no sooner than 60/N s after it\n"
    "  --buffer BYTES     the input memory. line, dot-matrix: bytes are taken as fast\n"
    "                     as they come until it is full, and printed from it; 0 (the\n"
    "                     default): the writer is held to the head. laser: the bytes\n"
    "                     of the pages not yet out (default 1 MiB); a page that\n"
    "                     fills it alone is printed as it stands\n"
    "  --horn-file PATH   when the bell is printed (dot-matrix, line: the bell byte;\n"
    "                     laser: the page it is on, or the last before it when its\n"
    "                     page holds no text yet), append to PATH (a file, a FIFO,\n"
    "                     /dev/fd/N) a line \"HH:MM:SS.uuuuuu horn: the bell printed\n"
    "                     S s after the first byte, I s after the printer started\n"
    "                     from idle\"; idle: nothing received and nothing to print\n"
    "                     for 0.2 s or more.\n"
    "                     The bell byte alone also goes to the starting terminal.\n"
    "  --stop-after N     take N bytes, then none: the line stays stopped (a printer\n"
    "                     that is not ready)\n"
    "  --hang-up-after N  take N bytes, then close the line and exit\n"
    "  --exit-on-close    exit once a writer has sent bytes and closed the line, and\n"
    "                     everything is printed\n"
    "  --help             this text\n"
    "\n"
    "Files: OUTPUT_FILE the raw bytes; beside it, when the emulator ends (SIGTERM,\n"
    "SIGINT, SIGHUP, --exit-on-close), NAME.pdf every page at its size and NAME.png a\n"
    "sheet of all pages, small and numbered; the horn lines in --horn-file's PATH.\n"
    "Exit status 0; 2 for a bad command line; 1 when a file or the line fails.\n";

// A whole non-negative number, or nothing.
std::optional<std::uint64_t> parse_count(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

// A non-negative decimal number of at most a million, or nothing.
std::optional<double> parse_seconds(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() || !(value >= 0) ||
      value > 1e6) {
    return std::nullopt;
  }
  return value;
}

// The options of the command line, or the one line that says what is wrong.
std::variant<Options, std::string> parse_options(int argc, char** argv) {
  Options options;
  bool rate_given = false;
  bool ppm_given = false;
  bool first_page_given = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool takes_value = arg == "--printer" || arg == "--rate" || arg == "--ppm" ||
                             arg == "--first-page" || arg == "--buffer" || arg == "--horn-file" ||
                             arg == "--stop-after" || arg == "--hang-up-after";
    if (takes_value && i + 1 >= argc) return std::string(arg) + " needs a value";
    const std::string_view value = takes_value ? argv[++i] : "";
    const auto bad = [&](const char* wanted) {
      return std::string(arg) + " takes " + wanted + ", not '" + std::string(value) + "'";
    };
    if (arg == "--help") {
      options.help = true;
    } else if (arg == "--exit-on-close") {
      options.exit_on_close = true;
    } else if (arg == "--wide") {
      options.printer.wide = true;
    } else if (arg == "--printer") {
      const auto kind = kveltar::tools::kind_named(value);
      if (!kind) return bad("line, dot-matrix or laser");
      options.printer.kind = *kind;
    } else if (arg == "--rate") {
      const auto rate = parse_count(value);
      if (!rate || *rate == 0 || *rate > 100'000'000) return bad("a whole number of characters a second from 1");
      options.printer.rate = static_cast<double>(*rate);
      rate_given = true;
    } else if (arg == "--ppm") {
      const auto ppm = parse_seconds(value);
      if (!ppm || *ppm <= 0) return bad("a number of pages a minute above 0");
      options.ppm = *ppm;
      ppm_given = true;
    } else if (arg == "--first-page") {
      const auto seconds = parse_seconds(value);
      if (!seconds) return bad("a number of seconds from 0");
      options.first_page = *seconds;
      first_page_given = true;
    } else if (arg == "--buffer") {
      options.buffer = parse_count(value);
      if (!options.buffer) return bad("a whole number of bytes from 0");
    } else if (arg == "--horn-file") {
      options.horn_path = value;
    } else if (arg == "--stop-after") {
      options.stop_after = parse_count(value);
      if (!options.stop_after) return bad("a whole number of bytes from 0");
    } else if (arg == "--hang-up-after") {
      options.hang_up_after = parse_count(value);
      if (!options.hang_up_after) return bad("a whole number of bytes from 0");
    } else if (arg.starts_with("-") && arg.size() > 1) {
      return "unknown option " + std::string(arg);
    } else if (!options.output_path.empty()) {
      return "one output file only, not also '" + std::string(arg) + "'";
    } else {
      options.output_path = arg;
    }
  }
  if (options.help) return options;
  const bool laser = options.printer.kind == kveltar::tools::PrinterKind::LASER;
  if (laser && rate_given) return std::string("--rate is for a line or dot-matrix printer; a laser printer takes --ppm");
  if (!laser && (ppm_given || first_page_given)) return std::string("--ppm and --first-page are for a laser printer");
  if (options.printer.wide && options.printer.kind != kveltar::tools::PrinterKind::DOT_MATRIX) {
    return std::string("--wide is for a dot-matrix printer");
  }
  if (options.output_path.empty()) return std::string("no OUTPUT_FILE given");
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

// The pace of the printer the options describe.
kveltar::tools::PaceSetup pace_setup(const Options& options) {
  const bool laser = options.printer.kind == kveltar::tools::PrinterKind::LASER;
  return kveltar::tools::PaceSetup{options.printer, options.ppm, options.first_page,
                                   options.buffer.value_or(laser ? kveltar::tools::LASER_MEMORY : 0)};
}

// The recording printer: what it has taken, what it has printed and what it
// may take next.
class Recorder {
 public:
  Recorder(const Options& options, Line& line, int output, kveltar::tools::Horn& horn)
      : options_(options),
        line_(line),
        output_(output),
        horn_(horn),
        pace_(kveltar::tools::make_pace(pace_setup(options))),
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
      const std::uint64_t room = room_now();
      const bool may_take = room > 0;
      hold_line(room);
      pollfd ready{line_.master(), static_cast<short>(may_take ? POLLIN : 0), 0};
      const timespec wait = wait_time(BUSY_POLL_MS);
      if (ppoll(&ready, 1, &wait, nullptr) <= 0) continue;
      // Bytes have come: the line is stopped before they are read, so that
      // the writer gets no further ahead while they are taken; it goes on
      // once they are all taken and the printer has room (hold_line).
      if ((ready.revents & POLLIN) != 0) line_.hold(true);
      // Hung up without input: no writer has the line open, yet or any more.
      // A read tells whether anything it sent is still on its way.
      const bool hung_up = (ready.revents & POLLHUP) != 0;
      const Taken taken = may_take ? take() : Taken::NOTHING;
      if (taken == Taken::FILE_FAILED) return EXIT_IO_FAILURE;
      if (taken == Taken::NOTHING && hung_up) {
        // Only a read that found nothing tells that nothing is left: bytes
        // sent before the close may still wait while the printer has no room.
        if (writer_seen_) pace_->end_of_job(now());
        if (writer_seen_ && options_.exit_on_close && may_take && pace_->idle()) return EXIT_OK;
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
    if (const auto next = pace_->next_change()) seconds = std::clamp(*next - now(), 0.0, seconds);
    const auto nanoseconds = static_cast<long>(seconds * 1e9);
    return timespec{nanoseconds / 1'000'000'000, nanoseconds % 1'000'000'000};
  }

  // Sounds the horn for every bell the head has printed by now; false when
  // the status line could not be written.
  bool sound_printed_bells() {
    const SteadyClock::time_point steady_now = SteadyClock::now();
    const auto system_now = std::chrono::system_clock::now();
    for (const kveltar::tools::PrintedBell& bell : pace_->print_bells_until(seconds_at(steady_now))) {
      const std::chrono::duration<double> ago(seconds_at(steady_now) - bell.at);
      const auto printed_at =
          system_now - std::chrono::duration_cast<std::chrono::system_clock::duration>(ago);
      if (!horn_.sound(printed_at, bell.at - seconds_at(first_byte_at_), bell.at - bell.idle_since)) {
        return false;
      }
    }
    return true;
  }

  // How many more bytes the printer takes now: its room, up to the next limit.
  std::uint64_t room_now() {
    std::uint64_t room = pace_->room(now());
    for (const auto limit : {options_.stop_after, options_.hang_up_after}) {
      if (limit) room = std::min(room, *limit - taken_);
    }
    return room;
  }

  // Keeps the line stopped while anything the writer has sent waits in it or
  // the printer has no room; lets the writer go on only when the printer has
  // room and has taken everything sent, so that it is never further ahead
  // than what it writes before the printer sees its first byte.
  void hold_line(std::uint64_t room) { line_.hold(line_.waiting_bytes() > 0 || room == 0); }

  // Reads what has arrived, up to the printer's room, into the file. When
  // the bytes are in the file, the writer already meets the printer's state
  // after them: a line stopped at a limit is stopped.
  Taken take() {
    char chunk[4096];
    const auto room = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof chunk, room_now()));
    if (room == 0) return Taken::NOTHING;
    const ssize_t got = read(line_.master(), chunk, room);
    if (got <= 0) return Taken::NOTHING;  // EAGAIN, or EIO: no writer and nothing left
    const SteadyClock::time_point arrived = SteadyClock::now();
    if (!writer_seen_) {
      first_byte_at_ = arrived;
      line_.writer_arrived();
    }
    writer_seen_ = true;
    taken_ += static_cast<std::uint64_t>(got);
    pace_->take(std::string_view(chunk, static_cast<std::size_t>(got)), seconds_at(arrived));
    hold_line(room_now());
    const bool written =
        kveltar::platform::write_all(output_, {chunk, static_cast<std::size_t>(got)});
    return written ? Taken::SOME : Taken::FILE_FAILED;
  }

  // At a signal: stops the line and takes what has already arrived (the rate
  // no longer counts, the limits do). Returns the exit status.
  int take_what_is_left() {
    if (writer_seen_) line_.hold(true);
    pace_ = std::make_unique<kveltar::tools::PrintPace>(0, 0);
    Taken taken = Taken::SOME;
    while (taken == Taken::SOME) taken = take();
    return taken == Taken::FILE_FAILED ? EXIT_IO_FAILURE : EXIT_OK;
  }

  const Options& options_;
  Line& line_;
  int output_;
  kveltar::tools::Horn& horn_;
  std::unique_ptr<kveltar::tools::Pace> pace_;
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

}  // namespace

int main(int argc, char** argv) {
  const std::variant<Options, std::string> parsed = parse_options(argc, argv);
  if (const std::string* wrong = std::get_if<std::string>(&parsed)) {
    std::fprintf(stderr, "printer_emulator: %s (see --help)\n", wrong->c_str());
    return EXIT_USAGE;
  }
  const Options* options = &std::get<Options>(parsed);
  if (options->help) {
    std::fputs(USAGE, stdout);
    std::fputs(HELP, stdout);
    return EXIT_OK;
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
  const std::optional<std::string> failed =
      kveltar::tools::write_paper_of(options->output_path, options->printer);
  if (failed) std::fprintf(stderr, "printer_emulator: %s\n", failed->c_str());
  return failed ? EXIT_IO_FAILURE : EXIT_OK;
}

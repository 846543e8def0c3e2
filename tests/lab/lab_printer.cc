// The printer's side of the lab's USB printer and serial lines, and a minimal
// sender to compare the program with. Runs inside the lab's guest, built
// static, and on the host as the far end of the guest's UART.
//
//   lab_printer take OUT [device=PATH] [reply=PATH] [memory=BYTES]
//                   [flow=xonxoff] [log=FILE] [horn=FILE] [operator=TTY]
//                   [ACTION]... [at=N ACTION]...
//       Reads what the USB host sends to the printer gadget (or what comes
//       from the device PATH: a USB serial gadget's terminal, set raw, or the
//       host's end of the guest's UART, a FIFO) and appends it to
//       OUT as it arrives; XOFF and XON go back to the device (or to the
//       reply PATH, the UART's input). With a memory, the printer holds that
//       many bytes (from the next rate= on). With flow=xonxoff it also sends
//       XOFF when its memory is three quarters full and XON once it is down
//       to a quarter, as a serial printer does; the bytes already waiting in
//       the device (FIONREAD) count as held, since on a real line they would
//       be in the printer: the UART's far end is a 4 KiB FIFO that would
//       otherwise keep the memory full for half a minute after the XOFF. With a log, each read also
//       adds a line to FILE: the bytes taken so far and the monotonic clock's seconds, for timing a
//       send at the printer's side. Each bell byte the head prints (at its
//       time, with a rate) sounds the horn: a line "HH:MM:SS.uuuuuu horn:
//       the bell printed S s after the first byte" appended to the horn
//       FILE, and, with an operator, a space typed into TTY's input at once
//       (TIOCSTI), as an operator who stops the clock at the horn. Each ACTION happens
//       once N bytes have been taken (at=0 when no at= comes before it),
//       and the head starts again with the bytes after it:
//       rate=BPS      prints BPS bytes a second from then on: each byte 1/BPS
//                     after the one before it, or when it arrives if that is
//                     later (an idle printer saves up no speed), as the
//                     printer emulator does; the gadget is read while the
//                     printer's memory (a hundredth of a second's bytes) has
//                     room
//       status=0xNN   sets the printer's status byte (paper empty 0x20,
//                     selected 0x10, not in error 0x08)
//       pause=MS      takes nothing for MS milliseconds, then goes on
//       xoff=MS       sends XOFF, goes on reading, and sends XON MS
//                     milliseconds later
//       stop          takes nothing more until the process gets SIGUSR1
//       unplug=PATH   unbinds the gadget by writing an empty line to PATH
//                     (the gadget's UDC file), as pulling the cable would
//   lab_printer send DEVICE FILE CHUNK
//       Writes FILE to DEVICE in writes of CHUNK bytes (CHUNK "lines": one
//       write per line, each ending after its line feed), each waited for as
//       the program waits (non-blocking, poll), and prints the seconds taken.
//   lab_printer text LINES LENGTH
//       Prints a test text of LINES lines of LENGTH letters, CR LF ended.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "emulator/head_pace.h"
#include "emulator/horn.h"
#include "platform/write_all.h"

namespace {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

// The printer gadget's status ioctl: the new status byte is the argument itself.
constexpr unsigned long SET_PRINTER_STATUS = _IOWR('g', 0x22, unsigned char);
constexpr char GADGET_DEVICE[] = "/dev/g_printer0";
// A serial line's software flow control.
constexpr char XOFF = 0x13;
constexpr char XON = 0x11;

// Set by SIGUSR1: a stopped printer goes on taking bytes.
volatile std::sig_atomic_t resumed = 0;

// The SIGUSR1 handler.
void resume(int) { resumed = 1; }

struct Action {
  long long at = 0;
  std::string what;  // "status", "pause", "stop", "unplug"
  std::string value;
};

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "lab_printer: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(1);
}

// Writes every byte of data to fd, which is a plain file.
void write_or_fail(int fd, std::string_view data) {
  if (!kveltar::platform::write_all(fd, data)) fail("write");
}

// Carries out one action on the gadget.
void perform(const Action& action, int gadget) {
  if (action.what == "status") {
    const unsigned long status = std::strtoul(action.value.c_str(), nullptr, 0);
    if (ioctl(gadget, SET_PRINTER_STATUS, status) < 0) fail("set printer status");
  } else if (action.what == "pause") {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoll(action.value.c_str())));
  } else if (action.what == "stop") {
    while (!resumed) pause();
    resumed = 0;
  } else if (action.what == "unplug") {
    const int udc = ::open(action.value.c_str(), O_WRONLY);
    if (udc < 0) fail("open " + action.value);
    write_or_fail(udc, "\n");
    ::close(udc);
  }
}

// The files the "take" command reads and writes besides OUT, the terminal
// its operator types into and its memory; empty (0) when not given.
struct Outputs {
  std::string device = GADGET_DEVICE;
  std::string reply;
  std::string log;
  std::string horn;
  std::string operator_terminal;
  std::uint64_t memory = 0;
  bool flow_control = false;  // XON/XOFF
};

// The actions of "at=N ACTION" pairs, in order; the outputs into *outputs.
std::vector<Action> parse_actions(int argc, char** argv, int first, Outputs* outputs) {
  std::vector<Action> actions;
  long long at = 0;
  for (int i = first; i < argc; ++i) {
    const std::string word = argv[i];
    const std::size_t equals = word.find('=');
    const std::string name = word.substr(0, equals);
    const std::string value = equals == std::string::npos ? "" : word.substr(equals + 1);
    if (name == "device") {
      outputs->device = value;
    } else if (name == "reply") {
      outputs->reply = value;
    } else if (name == "memory") {
      outputs->memory = std::strtoull(value.c_str(), nullptr, 10);
    } else if (name == "flow") {
      outputs->flow_control = value == "xonxoff";
    } else if (name == "log") {
      outputs->log = value;
    } else if (name == "horn") {
      outputs->horn = value;
    } else if (name == "operator") {
      outputs->operator_terminal = value;
    } else if (name == "at") {
      at = std::atoll(value.c_str());
    } else {
      actions.push_back({at, name, value});
    }
  }
  return actions;
}

// Opens the printer gadget; it refuses (ENODEV) until the USB host has
// configured it, which takes a moment after the gadget is bound.
int open_gadget() {
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(20);
  for (;;) {
    const int gadget = ::open(GADGET_DEVICE, O_RDWR);
    if (gadget >= 0) return gadget;
    if (errno != ENODEV || Clock::now() > deadline) fail(std::string("open ") + GADGET_DEVICE);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// Opens the printer's side: the printer gadget, or any other device (a
// serial gadget's terminal, set raw, or a FIFO).
int open_printer_side(const std::string& path) {
  if (path == GADGET_DEVICE) return open_gadget();
  const int device = ::open(path.c_str(), O_RDWR | O_NOCTTY);
  if (device < 0) fail("open " + path);
  termios modes{};
  if (tcgetattr(device, &modes) == 0) {
    cfmakeraw(&modes);
    if (tcsetattr(device, TCSANOW, &modes) != 0) fail("set " + path + " raw");
  }
  return device;
}

// Sends a flow control byte to the writer.
void send_flow_control(int reply, char byte) { write_or_fail(reply, {&byte, 1}); }

// Waits until the gadget has bytes to read, at most until the time given
// (without one, as long as it takes); false when the time came first.
// The bytes waiting to be read on the printer's side; 0 when it cannot tell.
std::uint64_t waiting_bytes(int gadget) {
  int count = 0;
  return ioctl(gadget, FIONREAD, &count) == 0 && count > 0 ? static_cast<std::uint64_t>(count) : 0;
}

bool wait_readable(int gadget, std::optional<Clock::time_point> until) {
  pollfd ready{gadget, POLLIN, 0};
  timespec wait{};
  if (until) {
    const auto left = std::max(Clock::duration::zero(), *until - Clock::now());
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    wait = timespec{static_cast<time_t>(nanoseconds / 1'000'000'000),
                    static_cast<long>(nanoseconds % 1'000'000'000)};
  }
  return ppoll(&ready, 1, until ? &wait : nullptr, nullptr) > 0;
}

// The horn of the printer's side: the time line into the horn file and the
// stop key typed into the operator's terminal, when the head prints a bell.
class PrinterHorn {
 public:
  explicit PrinterHorn(const Outputs& outputs) {
    if (!outputs.horn.empty()) {
      status_ = ::open(outputs.horn.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
      if (status_ < 0) fail("open " + outputs.horn);
    }
    if (!outputs.operator_terminal.empty()) {
      terminal_ = ::open(outputs.operator_terminal.c_str(), O_RDWR | O_NOCTTY);
      if (terminal_ < 0) fail("open " + outputs.operator_terminal);
    }
  }

  // Sounds for a bell printed at the time, the seconds after the first byte:
  // the operator's key first, so that nothing here delays it.
  void sound(Clock::time_point printed, double seconds_after_first_byte) {
    if (terminal_ >= 0) {
      const char key = ' ';
      if (ioctl(terminal_, TIOCSTI, &key) < 0) fail("type the stop key");
    }
    const auto ago =
        std::chrono::duration_cast<std::chrono::system_clock::duration>(Clock::now() - printed);
    if (!kveltar::emulator::Horn(-1, status_)
             .sound(std::chrono::system_clock::now() - ago, seconds_after_first_byte)) {
      fail("write the horn line");
    }
  }

 private:
  int status_ = -1;
  int terminal_ = -1;
};

// The printer of the "take" command: it reads what it is sent at its pace,
// appends it to OUT, keeps its flow control and carries out its actions.
class TakingPrinter {
 public:
  TakingPrinter(const Outputs& outputs, std::vector<Action> actions, FILE* log, PrinterHorn& horn,
                int out, int gadget, int reply)
      : outputs_(outputs),
        actions_(std::move(actions)),
        log_(log),
        horn_(horn),
        out_(out),
        gadget_(gadget),
        reply_(reply) {}

  // Takes bytes until the process is ended.
  [[noreturn]] void run() {
    for (;;) {
      perform_due_actions();
      send_due_xon();
      sound_printed_bells();
      const std::uint64_t room = pace_.room(now());
      keep_flow_control();
      if (wait_for_bytes(room)) read_and_record(room);
    }
  }

 private:
  // Seconds since the printer started, on the steady clock.
  double now() const { return Seconds(Clock::now() - started_).count(); }

  // The steady clock's time at the given seconds since the printer started.
  Clock::time_point at(double seconds) const {
    return started_ + std::chrono::duration_cast<Clock::duration>(Seconds(seconds));
  }

  // Sounds the horn for every bell the head has printed by now.
  void sound_printed_bells() {
    for (const double printed : pace_.print_until(now()))
      horn_.sound(at(printed), printed - first_byte_);
  }

  // Carries out every action whose count of bytes has been taken.
  void perform_due_actions() {
    while (next_ < actions_.size() && actions_[next_].at <= taken_) {
      const Action& action = actions_[next_++];
      if (action.what == "rate") {
        change_rate(action);
      } else if (action.what == "xoff") {
        send_flow_control(reply_, XOFF);
        xon_due_ = now() + std::atof(action.value.c_str()) / 1000;
      }
      perform(action, gadget_);
    }
  }

  // A rate= action: what the head holds is printed at the old rate first;
  // the memory is the one given, or a hundredth of a second's bytes.
  void change_rate(const Action& action) {
    while (const std::optional<double> change = pace_.next_change()) {
      std::this_thread::sleep_until(at(*change));
      sound_printed_bells();
    }
    const double rate = std::atof(action.value.c_str());
    memory_ = outputs_.memory > 0 ? outputs_.memory : static_cast<std::uint64_t>(rate / 100);
    pace_ = kveltar::emulator::HeadPace(rate, memory_);
    taken_by_pace_ = 0;
  }

  // Sends the XON of an xoff= action once it is due.
  void send_due_xon() {
    if (xon_due_ && now() >= *xon_due_) {
      send_flow_control(reply_, XON);
      xon_due_.reset();
    }
  }

  // With flow=xonxoff: XOFF when the memory is three quarters full, XON once
  // it is down to a quarter; the bytes waiting in the device count as held.
  void keep_flow_control() {
    const std::uint64_t held =
        taken_by_pace_ - pace_.printed() + (outputs_.flow_control ? waiting_bytes(gadget_) : 0);
    if (outputs_.flow_control && !held_off_ && held >= memory_ * 3 / 4) {
      send_flow_control(reply_, XOFF);
      held_off_ = true;
    } else if (outputs_.flow_control && held_off_ && held <= memory_ / 4) {
      send_flow_control(reply_, XON);
      held_off_ = false;
    }
  }

  // Bytes are read while the memory has room, waited for no longer than
  // the head's next change (a bell, room again) or the XON due; true when
  // some can be read now.
  bool wait_for_bytes(std::uint64_t room) {
    std::optional<double> change = pace_.next_change();
    if (xon_due_ && (!change || *xon_due_ < *change)) change = xon_due_;
    if (room == 0 || !wait_readable(gadget_, change ? std::optional(at(*change)) : std::nullopt)) {
      if (room == 0) std::this_thread::sleep_until(at(*change));
      return false;
    }
    return true;
  }

  // Reads up to the room and the next action's count, and takes what came.
  void read_and_record(std::uint64_t room) {
    std::size_t wanted = std::min<std::uint64_t>(buffer_.size(), room);
    if (next_ < actions_.size()) wanted = std::min<long long>(wanted, actions_[next_].at - taken_);
    const ssize_t got = ::read(gadget_, buffer_.data(), wanted);
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) return;
      fail("read");
    }
    if (got == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      return;
    }
    record({buffer_.data(), static_cast<std::size_t>(got)});
  }

  // Hands the bytes to the head, appends them to OUT and logs the read.
  void record(std::string_view bytes) {
    if (taken_ == 0) first_byte_ = now();
    pace_.take(bytes, now());
    taken_by_pace_ += bytes.size();
    write_or_fail(out_, bytes);
    log_read(static_cast<long long>(bytes.size()));
    taken_ += static_cast<long long>(bytes.size());
  }

  // With a log: the bytes taken with this read, and the monotonic clock's seconds.
  void log_read(long long got) {
    if (log_ == nullptr) return;
    timespec clock{};
    clock_gettime(CLOCK_MONOTONIC, &clock);
    std::fprintf(log_, "%lld %lld.%09ld\n", taken_ + got, static_cast<long long>(clock.tv_sec),
                 clock.tv_nsec);
    std::fflush(log_);
  }

  const Outputs& outputs_;
  std::vector<Action> actions_;
  FILE* log_;
  PrinterHorn& horn_;
  int out_;
  int gadget_;
  int reply_;
  long long taken_ = 0;
  std::size_t next_ = 0;  // the next action
  // The printer's pace: a memory of a hundredth of a second's bytes, read
  // from the gadget while it has room, printed at the rate by the head.
  const Clock::time_point started_ = Clock::now();
  kveltar::emulator::HeadPace pace_{0, 0};
  std::uint64_t memory_ = 0;
  double first_byte_ = 0;
  // XON is due at this time after an xoff= action; XOFF was sent for a full memory.
  std::optional<double> xon_due_;
  bool held_off_ = false;
  std::uint64_t taken_by_pace_ = 0;  // since the pace began
  std::vector<char> buffer_ = std::vector<char>(65536);
};

// The "take" command: the printer reading what it is sent.
int take(int argc, char** argv) {
  if (argc < 3) return 2;
  Outputs outputs;
  std::vector<Action> actions = parse_actions(argc, argv, 3, &outputs);
  FILE* log = outputs.log.empty() ? nullptr : std::fopen(outputs.log.c_str(), "w");
  PrinterHorn horn(outputs);
  const int out = ::open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
  if (out < 0) fail(std::string("open ") + argv[2]);
  const int gadget = open_printer_side(outputs.device);
  const int reply =
      outputs.reply.empty() ? gadget : ::open(outputs.reply.c_str(), O_WRONLY | O_NOCTTY);
  if (reply < 0) fail("open " + outputs.reply);
  struct sigaction on_resume {};
  on_resume.sa_handler = resume;
  sigaction(SIGUSR1, &on_resume, nullptr);
  TakingPrinter(outputs, std::move(actions), log, horn, out, gadget, reply).run();
}

// Waits, as the program does, until the device takes a write; the bytes taken.
std::size_t write_waiting(int fd, const char* data, std::size_t size) {
  for (;;) {
    const ssize_t written = ::write(fd, data, size);
    if (written > 0) return static_cast<std::size_t>(written);
    if (written < 0 && errno != EAGAIN && errno != EINTR) fail("write to the device");
    pollfd ready{fd, POLLOUT, 0};
    poll(&ready, 1, 1000);
  }
}

// The "send" command: the least a program can do with writes of one size.
int send(int argc, char** argv) {
  if (argc != 5) return 2;
  const int file = ::open(argv[3], O_RDONLY);
  if (file < 0) fail(std::string("open ") + argv[3]);
  std::string bytes;
  char block[65536];
  for (ssize_t got; (got = ::read(file, block, sizeof block)) > 0;) bytes.append(block, got);
  ::close(file);
  const bool by_line = std::strcmp(argv[4], "lines") == 0;
  const std::size_t chunk = std::strtoul(argv[4], nullptr, 10);
  const int device = ::open(argv[2], O_WRONLY | O_NONBLOCK | O_NOCTTY);
  if (device < 0) fail(std::string("open ") + argv[2]);
  const Clock::time_point start = Clock::now();
  for (std::size_t sent = 0; sent < bytes.size();) {
    std::size_t size = std::min(chunk, bytes.size() - sent);
    if (by_line) {
      const std::size_t line_feed = bytes.find('\n', sent);
      size = (line_feed == std::string::npos ? bytes.size() : line_feed + 1) - sent;
    }
    sent += write_waiting(device, bytes.data() + sent, size);
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("%zu bytes in %.6f s\n", bytes.size(), seconds);
  // The last transfer may still be on its way: closing now would lose it.
  pollfd done{device, POLLOUT, 0};
  poll(&done, 1, 60'000);
  ::close(device);
  return 0;
}

// The "text" command: a test text of the given size.
int text(int argc, char** argv) {
  if (argc != 4) return 2;
  const int lines = std::atoi(argv[2]);
  const std::size_t length = std::strtoul(argv[3], nullptr, 10);
  for (int line = 0; line < lines; ++line) {
    std::string bytes(length, static_cast<char>('a' + line % 26));
    std::printf("%s\r\n", bytes.c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  int status = 2;
  if (command == "take") status = take(argc, argv);
  if (command == "send") status = send(argc, argv);
  if (command == "text") status = text(argc, argv);
  if (status == 2) std::fprintf(stderr, "usage: lab_printer take|send|text ...\n");
  return status;
}

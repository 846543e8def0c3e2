// The real terminal: a Linux tty in raw mode, its size, keys and job control.
#include "platform/terminal_linux.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>

#include "platform/locale_character_set.h"
#include "platform/write_all.h"

namespace kveltar::platform {
namespace {

// What the terminal gets back on every way out: colours reset and the rest
// of the screen erased from the cursor on in them (what the program showed
// above stays, the shell goes on on a normal background), autowrap on, then
// the cursor shown in the terminal's default shape (its own sequences).
constexpr char RESTORE_BYTES[] = "\x1b[0m\x1b[J\x1b[?7h";
// Room for the restore bytes with the cursor's; terminfo's are a few dozen.
constexpr std::size_t RESTORE_ROOM = 512;
constexpr std::size_t READ_CHUNK = 4096;
constexpr int ASSUMED_ROWS = 25;
constexpr int ASSUMED_COLUMNS = 80;

constexpr int FATAL_SIGNALS[] = {SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT};
constexpr int NOTICE_SIGNALS[] = {SIGINT, SIGWINCH};
constexpr int JOB_CONTROL_SIGNALS[] = {SIGTSTP, SIGCONT};
// The stop handler is reset on entry, so that raising the signal again stops.
constexpr int STOP_HANDLER_FLAGS = SA_RESTART | SA_RESETHAND | SA_NODEFER;
constexpr int SIGNAL_COUNT =
    std::size(FATAL_SIGNALS) + std::size(NOTICE_SIGNALS) + std::size(JOB_CONTROL_SIGNALS);

// The open terminal as the signal handlers see it; only async-signal-safe
// state. tty_fd is -1 while no terminal is open.
volatile std::sig_atomic_t tty_fd = -1;
volatile std::sig_atomic_t modes_changed = 0;
// Set while the terminal, or the other lines the program changed (the
// printer's), are given back because the program stopped.
volatile std::sig_atomic_t given_back_for_stop = 0;
volatile std::sig_atomic_t lines_given_back_for_stop = 0;
volatile std::sig_atomic_t break_flag = 0;
// The other lines' hand-over; set before it is needed, read by the handlers.
std::atomic<void (*)()> give_back_other_lines{nullptr};
std::atomic<void (*)()> take_other_lines_again{nullptr};
volatile std::sig_atomic_t redraw_flag = 0;
termios saved_modes;
// The restore bytes of the open terminal, set before the handlers are installed.
char restore_bytes[RESTORE_ROOM];
std::size_t restore_length = 0;
int wake_pipe[2] = {-1, -1};
struct sigaction previous_actions[SIGNAL_COUNT];

// Raw mode: bytes as typed, no echo, Ctrl-C, Ctrl-Z and Ctrl-S as plain
// bytes, no output processing.
termios raw_modes(termios modes) {
  modes.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  modes.c_oflag &= ~OPOST;
  modes.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  modes.c_cflag &= ~(CSIZE | PARENB);
  modes.c_cflag |= CS8;
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  return modes;
}

// Gives the terminal back: the restore bytes, then the saved modes.
// Async-signal-safe, so the fatal-signal handler can use it.
void give_back_terminal() {
  const int fd = tty_fd;
  if (fd < 0 || !modes_changed) return;
  write_all(fd, {restore_bytes, restore_length});
  tcsetattr(fd, TCSADRAIN, &saved_modes);
  modes_changed = 0;
}

// Installs a handler, keeping the one it replaces in previous.
void install(int signal_number, void (*handler)(int), int flags, struct sigaction& previous) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, &previous);
}

// Calls a hand-over function when there is one; async-signal-safe.
void call(const std::atomic<void (*)()>& function) {
  if (const auto set = function.load()) set();
}

// Wakes a waiting read; async-signal-safe.
void wake_read() {
  const char wake = 0;
  [[maybe_unused]] const ssize_t ignored = ::write(wake_pipe[1], &wake, 1);
}

// Takes the terminal again after a stop: the modes the shell left become
// the ones to give back (when the program gave them back itself), raw mode
// on, the whole screen to be drawn again, and the printer's line as the
// program set it. Nothing once the terminal has been given back for good.
// Async-signal-safe.
void take_terminal_again() {
  if (lines_given_back_for_stop) {
    call(take_other_lines_again);
    lines_given_back_for_stop = 0;
  }
  const int fd = tty_fd;
  if (fd < 0) return;
  if (given_back_for_stop) {
    tcgetattr(fd, &saved_modes);
    given_back_for_stop = 0;
  } else if (!modes_changed) {
    return;
  }
  const termios raw = raw_modes(saved_modes);
  tcsetattr(fd, TCSADRAIN, &raw);
  modes_changed = 1;
  redraw_flag = 1;
  wake_read();
}

// SIGINT and SIGWINCH: note it and wake a waiting read.
void on_notice_signal(int signal_number) {
  const int saved_errno = errno;
  if (signal_number == SIGINT) {
    break_flag = 1;
  } else {
    redraw_flag = 1;
  }
  wake_read();
  errno = saved_errno;
}

// SIGTSTP (the shell's Ctrl-Z or kill -TSTP): the terminal and the printer's
// line given back, then the default action, which stops the program (the
// handler is reset on entry). When the program goes on (or the stop was not
// allowed, as in an orphaned process group) the handler is put back and both
// are taken again.
void on_stop_signal(int signal_number) {
  const int saved_errno = errno;
  if (modes_changed) {
    give_back_terminal();
    given_back_for_stop = 1;
  }
  call(give_back_other_lines);
  lines_given_back_for_stop = 1;
  raise(signal_number);
  struct sigaction default_action;
  install(signal_number, on_stop_signal, STOP_HANDLER_FLAGS, default_action);
  take_terminal_again();
  errno = saved_errno;
}

// SIGCONT: the program goes on after any stop (SIGSTOP too, after which the
// shell has put its own modes back): the terminal taken again.
void on_continue_signal(int) {
  const int saved_errno = errno;
  take_terminal_again();
  errno = saved_errno;
}

// SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT: the terminal and the printer's
// line back, then the default action (the handler is reset on entry).
void on_fatal_signal(int signal_number) {
  give_back_terminal();
  call(give_back_other_lines);
  raise(signal_number);
}

// The handlers of the terminal's signals, the previous ones kept.
void install_handlers() {
  int index = 0;
  for (int signal_number : NOTICE_SIGNALS) {
    install(signal_number, on_notice_signal, SA_RESTART, previous_actions[index++]);
  }
  for (int signal_number : FATAL_SIGNALS) {
    install(signal_number, on_fatal_signal, SA_RESETHAND | SA_NODEFER, previous_actions[index++]);
  }
  install(SIGTSTP, on_stop_signal, STOP_HANDLER_FLAGS, previous_actions[index++]);
  install(SIGCONT, on_continue_signal, SA_RESTART, previous_actions[index++]);
}

// The previous handlers back.
void uninstall_handlers() {
  int index = 0;
  for (int signal_number : NOTICE_SIGNALS)
    sigaction(signal_number, &previous_actions[index++], nullptr);
  for (int signal_number : FATAL_SIGNALS)
    sigaction(signal_number, &previous_actions[index++], nullptr);
  for (int signal_number : JOB_CONTROL_SIGNALS)
    sigaction(signal_number, &previous_actions[index++], nullptr);
}

// Sets the restore bytes: RESTORE_BYTES and the cursor shown in its default
// shape (the built-in form should the terminal's not fit).
void set_restore_bytes(const CursorSequences& cursor) {
  std::string bytes = RESTORE_BYTES + cursor.normal;
  if (bytes.size() > RESTORE_ROOM) bytes = RESTORE_BYTES + dec_cursor_sequences().normal;
  bytes.copy(restore_bytes, bytes.size());
  restore_length = bytes.size();
}

// The reason in one line: "what: the system's message".
std::string reason(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// Empties the wake pipe after a signal woke a wait.
void drain_wake_pipe() {
  char bytes[64];
  while (::read(wake_pipe[0], bytes, sizeof bytes) > 0) {
  }
}

}  // namespace

std::unique_ptr<LinuxTerminal> LinuxTerminal::open_controlling(std::string& failure) {
  // The screen is drawn and the keys are read in UTF-8.
  failure = locale_refusal(locale_variables_in_environment());
  if (!failure.empty()) return nullptr;
  return open("/dev/tty", std::getenv("TERM"), failure);
}

std::unique_ptr<LinuxTerminal> LinuxTerminal::open(const char* device, const char* term,
                                                   std::string& failure) {
  if (term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0) {
    failure = "the terminal cannot show the screen: TERM is unset or \"dumb\"";
    return nullptr;
  }
  if (tty_fd >= 0) {
    failure = "a terminal is already open";
    return nullptr;
  }
  const int fd = ::open(device, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    failure = reason("no terminal: cannot open the terminal device");
    return nullptr;
  }
  termios modes;
  if (!isatty(fd) || tcgetattr(fd, &modes) != 0) {
    failure = reason("no terminal: the terminal device is not a terminal");
    ::close(fd);
    return nullptr;
  }
  if (pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    failure = reason("cannot set up the terminal");
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<LinuxTerminal>(
      new LinuxTerminal(fd, modes, cursor_sequences_of(term), color_capabilities_of(term)));
}

LinuxTerminal::LinuxTerminal(int fd, const termios& saved, CursorSequences cursor,
                             ColorCapabilities colors)
    : fd_(fd), cursor_(std::move(cursor)), colors_(std::move(colors)) {
  saved_modes = saved;
  set_restore_bytes(cursor_);
  break_flag = 0;
  redraw_flag = 0;
  given_back_for_stop = 0;
  tty_fd = fd;
  install_handlers();
  const termios raw = raw_modes(saved);
  tcsetattr(fd, TCSADRAIN, &raw);
  modes_changed = 1;
}

void LinuxTerminal::hand_over_other_lines(OtherLines lines) {
  give_back_other_lines = lines.give_back;
  take_other_lines_again = lines.take_again;
}

LinuxTerminal::~LinuxTerminal() {
  restore();
  uninstall_handlers();
  tty_fd = -1;
  ::close(fd_);
  ::close(wake_pipe[0]);
  ::close(wake_pipe[1]);
  wake_pipe[0] = wake_pipe[1] = -1;
}

void LinuxTerminal::write(std::string_view bytes) {
  if (!write_all(fd_, bytes)) hang_up();
}

std::string LinuxTerminal::read(int timeout_ms) {
  for (;;) {
    pollfd waits[2] = {{fd_, POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
    // A break or redraw not yet taken must not be waited past.
    const int timeout = (break_flag || redraw_flag) ? 0 : timeout_ms;
    const int ready = poll(waits, 2, timeout);
    if (ready < 0) {
      if (errno != EINTR) hang_up();
      continue;  // a break or resize is seen on the next round
    }
    if (ready == 0) return {};
    if (waits[1].revents) drain_wake_pipe();
    if (waits[0].revents & POLLIN) {
      char bytes[READ_CHUNK];
      const ssize_t got = ::read(fd_, bytes, sizeof bytes);
      if (got > 0) return std::string(bytes, static_cast<std::size_t>(got));
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      hang_up();
    }
    if (waits[0].revents & (POLLHUP | POLLERR | POLLNVAL)) hang_up();
    if (break_flag || redraw_flag) return {};
  }
}

bool LinuxTerminal::take_break() {
  const bool taken = break_flag != 0;
  break_flag = 0;
  return taken;
}

bool LinuxTerminal::take_redraw() {
  const bool taken = redraw_flag != 0;
  redraw_flag = 0;
  return taken;
}

TerminalSize LinuxTerminal::size() {
  winsize window{};
  if (ioctl(fd_, TIOCGWINSZ, &window) != 0 || window.ws_row == 0 || window.ws_col == 0) {
    return {ASSUMED_ROWS, ASSUMED_COLUMNS};
  }
  return {window.ws_row, window.ws_col};
}

const CursorSequences& LinuxTerminal::cursor_sequences() const { return cursor_; }

const ColorCapabilities& LinuxTerminal::color_capabilities() const { return colors_; }

void LinuxTerminal::restore() { give_back_terminal(); }

void LinuxTerminal::hang_up() {
  restore();
  raise(SIGHUP);
  _exit(128 + SIGHUP);
}

}  // namespace kveltar::platform

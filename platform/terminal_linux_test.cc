// Tests of the real terminal on pseudo-terminals.
#include "platform/terminal_linux.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>

#include "platform/locale_character_set.h"
#include "platform/pseudo_terminal.h"
#include "testing/scoped_variable.h"

namespace kveltar::platform {
namespace {

// Colours reset, the rest of the screen erased, autowrap on, then xterm's
// cursor from its terminfo entry: shown as normal (cnorm) in its default shape (Se).
constexpr char RESTORE_BYTES[] = "\x1b[0m\x1b[J\x1b[?7h\x1b[?12l\x1b[?25h\x1b[2 q";

TEST(LinuxTerminal, RefusesWithoutAUsableTerminal) {
  const struct {
    const char* device;
    const char* term;
    const char* reason;
  } cases[] = {
      {"/dev/null", nullptr, "TERM is unset or \"dumb\""},
      {"/dev/null", "", "TERM is unset or \"dumb\""},
      {"/dev/null", "dumb", "TERM is unset or \"dumb\""},
      {"/nonexistent/tty", "xterm", "no terminal: cannot open the terminal device: "},
      {"/dev/null", "xterm", "no terminal: the terminal device is not a terminal: "},
  };
  for (const auto& c : cases) {
    std::string failure;
    EXPECT_EQ(LinuxTerminal::open(c.device, c.term, failure), nullptr);
    EXPECT_NE(failure.find(c.reason), std::string::npos) << failure;
    EXPECT_EQ(failure.find('\n'), std::string::npos);
  }
}

// A locale whose set is not UTF-8 is refused before any terminal is opened,
// with the locale's reason.
TEST(LinuxTerminal, RefusesALocaleThatIsNotUtf8) {
  ScopedVariable lc_all("LC_ALL", "");
  ScopedVariable lc_ctype("LC_CTYPE", nullptr);
  ScopedVariable lang("LANG", "C");
  std::string failure;
  EXPECT_EQ(LinuxTerminal::open_controlling(failure), nullptr);
  EXPECT_EQ(failure, utf8_needed("ANSI_X3.4-1968"));
}

// A pseudo-terminal: the test holds the master side and a second handle on
// the slave to look at its modes; the terminal under test opens the slave.
class PseudoTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    slave = ::open(pty.slave_path().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    pty.set_size(30, 100);
  }
  void TearDown() override { ::close(slave); }
  std::unique_ptr<LinuxTerminal> open_terminal() {
    std::string failure;
    auto terminal = LinuxTerminal::open(pty.slave_path().c_str(), "xterm", failure);
    EXPECT_NE(terminal, nullptr) << failure;
    return terminal;
  }
  // What the program sent, waiting briefly for it.
  std::string sent() { return pty.read(SIZE_MAX, 200); }
  termios now() {
    termios modes{};
    tcgetattr(slave, &modes);
    return modes;
  }
  kveltar::PseudoTerminal pty;
  const int master = pty.master();
  int slave = -1;
  termios before{};
};

TEST_F(PseudoTerminal, RawModeWhileOpenAndModesBackOnRestore) {
  auto terminal = open_terminal();
  ASSERT_NE(terminal, nullptr);
  EXPECT_EQ(now().c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(now().c_iflag & (ICRNL | IXON), 0u);
  terminal->restore();
  EXPECT_EQ(sent(), RESTORE_BYTES);
  EXPECT_EQ(now().c_lflag, before.c_lflag);
  EXPECT_EQ(now().c_iflag, before.c_iflag);
  EXPECT_EQ(now().c_oflag, before.c_oflag);
  terminal->restore();
  terminal.reset();
  EXPECT_EQ(sent(), "") << "restore is done once";
}

// The cursor's sequences come from the entry of TERM, and the end gives the
// cursor back with them; without an entry, the built-in forms (the Linux
// console's own for linux and linux-*).
TEST_F(PseudoTerminal, CursorSequencesComeFromTheTerminalsEntry) {
  const struct {
    const char* term;
    const char* underline;
    const char* restore;
  } cases[] = {
      {"xterm", "\x1b[?12l\x1b[?25h\x1b[4 q", RESTORE_BYTES},
      {"tmux-256color", "\x1b[34h\x1b[?25h\x1b[4 q",
       "\x1b[0m\x1b[J\x1b[?7h\x1b[34h\x1b[?25h\x1b[2 q"},
      {"linux", "\x1b[?25h\x1b[?0c\x1b[?2c", "\x1b[0m\x1b[J\x1b[?7h\x1b[?25h\x1b[?0c\x1b[?0c"},
      {"linux-no-entry", "\x1b[?2c\x1b[?25h", "\x1b[0m\x1b[J\x1b[?7h\x1b[?0c\x1b[?25h"},
      {"linuxish", "\x1b[4 q\x1b[?25h", "\x1b[0m\x1b[J\x1b[?7h\x1b[0 q\x1b[?25h"},
  };
  for (const auto& c : cases) {
    std::string failure;
    auto terminal = LinuxTerminal::open(pty.slave_path().c_str(), c.term, failure);
    ASSERT_NE(terminal, nullptr) << failure;
    EXPECT_EQ(terminal->cursor_sequences().underline, c.underline) << c.term;
    terminal.reset();
    EXPECT_EQ(sent(), c.restore) << c.term;
  }
}

TEST_F(PseudoTerminal, WritesAndReadsBytesAsTheyAre) {
  auto terminal = open_terminal();
  ASSERT_NE(terminal, nullptr);
  terminal->write("\x1b[1;1Hab\r\n");
  EXPECT_EQ(sent(), "\x1b[1;1Hab\r\n");
  EXPECT_EQ(terminal->read(0), "");
  EXPECT_EQ(terminal->read(10), "");
  ASSERT_EQ(::write(master, "\x03\r\x1b[A", 5), 5);
  EXPECT_EQ(terminal->read(-1), "\x03\r\x1b[A");
}

TEST_F(PseudoTerminal, SizeAndResize) {
  auto terminal = open_terminal();
  ASSERT_NE(terminal, nullptr);
  EXPECT_EQ(terminal->size().rows, 30);
  EXPECT_EQ(terminal->size().columns, 100);
  EXPECT_FALSE(terminal->take_redraw());
  pty.set_size(24, 80);
  raise(SIGWINCH);
  EXPECT_EQ(terminal->read(-1), "") << "a resize ends a wait";
  EXPECT_TRUE(terminal->take_redraw());
  EXPECT_FALSE(terminal->take_redraw());
  EXPECT_EQ(terminal->size().rows, 24);
}

TEST_F(PseudoTerminal, InterruptSignalIsTheBreak) {
  auto terminal = open_terminal();
  ASSERT_NE(terminal, nullptr);
  raise(SIGINT);
  EXPECT_EQ(terminal->read(-1), "") << "a break ends a wait";
  EXPECT_TRUE(terminal->take_break());
  EXPECT_FALSE(terminal->take_break());
}

// A stop by SIGTSTP gives the terminal back; a stop by SIGSTOP cannot, and
// the shell puts its own modes back. Either way the continued program takes
// raw mode again, asks for the whole screen to be drawn and wakes its wait.
TEST_F(PseudoTerminal, StopAndContinueGiveTheTerminalBackAndTakeItAgain) {
  for (const int stop_signal : {SIGTSTP, SIGSTOP}) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // A process group of its own, which a stop signal may stop.
      setpgid(0, 0);
      std::string failure;
      auto terminal = LinuxTerminal::open(pty.slave_path().c_str(), "xterm", failure);
      if (!terminal) std::_Exit(2);
      terminal->write("screen");
      raise(stop_signal);
      const bool raw = (now().c_lflag & (ICANON | ECHO | ISIG)) == 0;
      const bool woken = terminal->read(-1).empty();
      std::_Exit(raw && woken && terminal->take_redraw() ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
    ASSERT_TRUE(WIFSTOPPED(status)) << stop_signal;
    if (stop_signal == SIGTSTP) {
      EXPECT_EQ(sent(), std::string("screen") + RESTORE_BYTES);
      EXPECT_EQ(now().c_lflag, before.c_lflag);
    } else {
      EXPECT_EQ(sent(), "screen");
      ASSERT_EQ(tcsetattr(slave, TCSANOW, &before), 0);
    }
    kill(child, SIGCONT);
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << stop_signal << ": " << status;
  }
}

TEST_F(PseudoTerminal, FatalSignalsGiveTheTerminalBack) {
  for (int signal_number : {SIGTERM, SIGHUP, SIGQUIT, SIGABRT, SIGSEGV}) {
    EXPECT_EXIT(
        {
          std::string failure;
          auto terminal = LinuxTerminal::open(pty.slave_path().c_str(), "xterm", failure);
          if (!terminal) std::_Exit(2);
          terminal->write("screen");
          raise(signal_number);
          std::_Exit(3);
        },
        testing::KilledBySignal(signal_number), "")
        << signal_number;
    EXPECT_EQ(sent(), std::string("screen") + RESTORE_BYTES) << signal_number;
    EXPECT_EQ(now().c_lflag, before.c_lflag) << signal_number;
  }
}

}  // namespace
}  // namespace kveltar::platform

// Tests of the kept line modes on pseudo-terminals.
#include "device/kept_line_modes.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/pseudo_terminal.h"

namespace kveltar::device {
namespace {

// The modes of a line, made raw, come back when a handler's restore runs,
// and the raw modes when the program goes on, until the line is forgotten.
TEST(KeptLineModes, KeptLinesComeBackUntilForgotten) {
  PseudoTerminal pty;
  const int fd = ::open(pty.slave_path().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);
  const termios before = pty.settings();
  termios raw = before;
  cfmakeraw(&raw);
  ASSERT_TRUE(keep_line_modes(fd, before, raw));
  tcsetattr(fd, TCSANOW, &raw);
  restore_kept_line_modes();
  EXPECT_EQ(pty.settings().c_lflag, before.c_lflag);
  EXPECT_EQ(pty.settings().c_oflag, before.c_oflag);
  retake_kept_line_modes();
  EXPECT_EQ(pty.settings().c_lflag, raw.c_lflag);
  EXPECT_EQ(pty.settings().c_oflag, raw.c_oflag);
  forget_line_modes(fd);
  tcsetattr(fd, TCSANOW, &raw);
  restore_kept_line_modes();
  EXPECT_EQ(pty.settings().c_lflag, raw.c_lflag);
  ::close(fd);
}

TEST(KeptLineModes, PlacesAreFreedByForgetting) {
  const termios modes{};
  EXPECT_TRUE(keep_line_modes(101, modes, modes));
  EXPECT_TRUE(keep_line_modes(102, modes, modes));
  EXPECT_FALSE(keep_line_modes(103, modes, modes));
  forget_line_modes(101);
  EXPECT_TRUE(keep_line_modes(103, modes, modes));
  forget_line_modes(102);
  forget_line_modes(103);
}

}  // namespace
}  // namespace kveltar::device

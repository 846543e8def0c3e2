/*
 * Drives the table of kept line modes through its public functions, once with a pseudo-terminal
 * whose modes are read back and once with bare numbers that fill its places. The table is shared
 * by the whole process, so each test must forget what it kept.
 */
#include "platform/fatal_signal_line_modes.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "testing/pseudo_terminal.h"

namespace kveltar::platform {
namespace {

// The modes of a line, made raw, come back when the handler's restore runs,
// until the line is forgotten.
TEST(FatalSignalLineModes, KeptLinesComeBackUntilForgotten) {
  PseudoTerminal pty;
  const int fd = ::open(pty.slave_path().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);
  const termios before = pty.settings();
  termios raw = before;
  cfmakeraw(&raw);
  ASSERT_TRUE(keep_line_modes_for_fatal_signals(fd, before));
  tcsetattr(fd, TCSANOW, &raw);
  restore_kept_line_modes();
  EXPECT_EQ(pty.settings().c_lflag, before.c_lflag);
  EXPECT_EQ(pty.settings().c_oflag, before.c_oflag);
  forget_line_modes_for_fatal_signals(fd);
  // Made raw once more, so that a restore still holding the line would show in c_lflag.
  tcsetattr(fd, TCSANOW, &raw);
  restore_kept_line_modes();
  EXPECT_EQ(pty.settings().c_lflag, raw.c_lflag);
  ::close(fd);
}

TEST(FatalSignalLineModes, PlacesAreFreedByForgetting) {
  const termios modes{};
  // These numbers are only stored and compared, never restored, so they need not be open
  // descriptors.
  EXPECT_TRUE(keep_line_modes_for_fatal_signals(101, modes));
  EXPECT_TRUE(keep_line_modes_for_fatal_signals(102, modes));
  EXPECT_FALSE(keep_line_modes_for_fatal_signals(103, modes));
  forget_line_modes_for_fatal_signals(101);
  EXPECT_TRUE(keep_line_modes_for_fatal_signals(103, modes));
  forget_line_modes_for_fatal_signals(102);
  forget_line_modes_for_fatal_signals(103);
}

}  // namespace
}  // namespace kveltar::platform

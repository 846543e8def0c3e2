// The horn's bell and status line, written into pipes.
#include "emulator/horn.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <regex>

namespace kveltar::emulator {
namespace {

// Everything that is in the pipe now.
std::string drain(int fd) {
  std::string bytes;
  char chunk[256];
  ssize_t got;
  while ((got = read(fd, chunk, sizeof chunk)) > 0)
    bytes.append(chunk, static_cast<std::size_t>(got));
  return bytes;
}

// A pipe whose read end never blocks.
struct Pipe {
  Pipe() { EXPECT_EQ(pipe2(fds, O_NONBLOCK), 0); }
  ~Pipe() {
    close(fds[0]);
    close(fds[1]);
  }
  int fds[2] = {-1, -1};
};

TEST(Horn, RingsTheTerminalWithTheBellAloneAndWritesTheTimeLine) {
  Pipe terminal;
  Pipe status;
  Horn horn(terminal.fds[1], status.fds[1]);
  const auto at = std::chrono::system_clock::now();
  EXPECT_TRUE(horn.sound(at, 4.5));
  EXPECT_EQ(drain(terminal.fds[0]), "\a");
  EXPECT_EQ(drain(status.fds[0]), horn_line(at, 4.5));
}

TEST(Horn, SoundsWithoutTerminalOrStatusFile) {
  Pipe status;
  EXPECT_TRUE(Horn(-1, status.fds[1]).sound(std::chrono::system_clock::now(), 1));
  EXPECT_NE(drain(status.fds[0]), "");
  EXPECT_TRUE(Horn(-1, -1).sound(std::chrono::system_clock::now(), 1));
}

TEST(Horn, LineGivesTheTimeOfDayToTheMicrosecondAndTheSecondsSinceTheFirstByte) {
  const auto at = std::chrono::system_clock::from_time_t(0) + std::chrono::microseconds(1'234'567);
  const std::string line = horn_line(at, 12.0000004);
  EXPECT_TRUE(std::regex_match(
      line, std::regex("[0-2][0-9]:[0-5][0-9]:01\\.234567 horn: the bell printed 12\\.000000 s "
                       "after the first byte\n")))
      << line;
}

// The time since idle follows the first figure, which a reader of the short
// form still finds where it was.
TEST(Horn, LineWithTheSecondsSinceIdle) {
  const auto at = std::chrono::system_clock::from_time_t(0) + std::chrono::microseconds(1'234'567);
  const std::string line = horn_line(at, 7.57, 2.0725);
  EXPECT_TRUE(std::regex_match(
      line, std::regex("[0-2][0-9]:[0-5][0-9]:01\\.234567 horn: the bell printed 7\\.570000 s "
                       "after the first byte, 2\\.072500 s after the printer started from idle\n")))
      << line;
  EXPECT_EQ(horn_seconds_after_idle(line), 2.0725);
  EXPECT_EQ(horn_seconds_after_idle(horn_line(at, 7.57)), std::nullopt);
  Pipe status;
  EXPECT_TRUE(Horn(-1, status.fds[1]).sound(at, 7.57, 2.0725));
  EXPECT_EQ(drain(status.fds[0]), line);
}

}  // namespace
}  // namespace kveltar::emulator

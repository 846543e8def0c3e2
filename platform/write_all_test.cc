// Tests of the write-everything helper on a pipe and on a descriptor that fails.
#include "platform/write_all.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace kveltar::platform {
namespace {

// Reads everything until the write end is closed.
std::string read_to_end(int fd) {
  std::string got;
  char chunk[4096];
  for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;)
    got.append(chunk, static_cast<std::size_t>(n));
  return got;
}

void on_alarm(int) {}

// More than a pipe holds, read slowly, with a signal interrupting the blocked
// writes: every byte arrives, in order.
TEST(WriteAll, ShortAndInterruptedWritesGoOnWithTheRest) {
  struct sigaction action {};
  action.sa_handler = on_alarm;  // no SA_RESTART: a blocked write returns early
  struct sigaction previous {};
  ASSERT_EQ(sigaction(SIGALRM, &action, &previous), 0);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  std::string bytes;
  for (int i = 0; i < 300'000; ++i) bytes.push_back(static_cast<char>(i % 251));
  std::string got;
  std::thread reader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    got = read_to_end(ends[0]);
  });
  const pthread_t writer = pthread_self();
  std::thread interrupter([&] {
    for (int i = 0; i < 20; ++i) {
      pthread_kill(writer, SIGALRM);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  EXPECT_TRUE(write_all(ends[1], bytes));
  interrupter.join();
  close(ends[1]);
  reader.join();
  close(ends[0]);
  sigaction(SIGALRM, &previous, nullptr);
  EXPECT_EQ(got.size(), bytes.size());
  EXPECT_TRUE(got == bytes);
}

TEST(WriteAll, AFailedWriteIsFalseWithItsErrno) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  close(ends[1]);
  EXPECT_FALSE(write_all(ends[0], "x")) << "the read end takes no writes";
  EXPECT_EQ(errno, EBADF);
  close(ends[0]);
  EXPECT_TRUE(write_all(ends[0], "")) << "nothing to write: nothing tried";
}

}  // namespace
}  // namespace kveltar::platform

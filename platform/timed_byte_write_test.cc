// Tests of the timed byte write.
#include "platform/timed_byte_write.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

#include <gtest/gtest.h>

namespace kveltar::platform {
namespace {

using std::chrono::milliseconds;

// One scripted answer of the write call: its return value and errno.
struct Answer {
  ssize_t result;
  int error;
};

// The answers the scripted write call gives, in order, and how many it gave.
std::vector<Answer> answers;
std::size_t calls = 0;

// A write call that gives the next scripted answer.
ssize_t scripted_write(int, std::uint8_t) {
  const Answer answer = answers.at(calls++);
  errno = answer.error;
  return answer.result;
}

constexpr Answer TAKEN{1, 0};
constexpr Answer BUSY{-1, EAGAIN};
constexpr Answer NOTHING{0, 0};
constexpr Answer INTERRUPTED{-1, EINTR};
constexpr Answer FAILED{-1, EIO};

struct Case {
  const char* name;
  std::vector<Answer> answers;
  int result;
  std::size_t calls;  // every write is one try: nothing is tried twice after a failure
};

TEST(WriteByteWithin, EachTryIsOneWriteAndEachAnswerIsActedOn) {
  // A pipe's write end is always ready, so a wait for a busy device ends at once.
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  const Case cases[] = {
      {"taken at once", {TAKEN}, 0, 1},
      {"failed at once", {FAILED}, EIO, 1},
      {"interrupted, then taken", {INTERRUPTED, TAKEN}, 0, 2},
      {"busy, then taken", {BUSY, TAKEN}, 0, 2},
      {"nothing taken, then taken", {NOTHING, TAKEN}, 0, 2},
      {"busy, interrupted, then failed", {BUSY, INTERRUPTED, FAILED}, EIO, 3},
  };
  for (const Case& test : cases) {
    answers = test.answers;
    calls = 0;
    EXPECT_EQ(write_byte_within(pipe_ends[1], 'A', milliseconds(1000), scripted_write), test.result)
        << test.name;
    EXPECT_EQ(calls, test.calls) << test.name;
  }
  close(pipe_ends[0]);
  close(pipe_ends[1]);
}

TEST(WriteByteWithin, DeviceThatStaysBusyTimesOut) {
  answers.assign(1000, BUSY);
  calls = 0;
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  EXPECT_EQ(write_byte_within(pipe_ends[1], 'A', milliseconds(20), scripted_write), ETIMEDOUT);
  EXPECT_GE(calls, 2u);
  close(pipe_ends[0]);
  close(pipe_ends[1]);
}

}  // namespace
}  // namespace kveltar::platform

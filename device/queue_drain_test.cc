// Tests of the queue drain: progress, stalls and the time-out.
#include "device/queue_drain.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace kveltar::device {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

// A queue that answers the scripted counts in turn (the last one for ever),
// or an error in place of a count; each look takes `look_time`.
class ScriptedQueue {
 public:
  ScriptedQueue(std::vector<int> counts, std::chrono::milliseconds look_time = 0ms)
      : counts_(std::move(counts)), look_time_(look_time) {}

  QueueLook look() {
    return [this](int& queued) {
      std::this_thread::sleep_for(look_time_);
      const int answer = counts_[std::min(looks_++, counts_.size() - 1)];
      if (answer < 0) return -answer;
      queued = answer;
      return 0;
    };
  }
  std::size_t looks() const { return looks_; }

 private:
  std::vector<int> counts_;
  std::chrono::milliseconds look_time_;
  std::size_t looks_ = 0;
};

TEST(WaitUntilQueueEmpty, EndsWhenEmptyAndFailsAsTheLookOrTheTimeOutSays) {
  const struct {
    const char* name;
    std::vector<int> counts;  // a negative count is that errno
    int result;
    std::size_t looks;  // 0: not checked
  } cases[] = {
      {"empty at the first look", {0}, 0, 1},
      {"empties", {300, 120, 0}, 0, 3},
      {"the first look fails", {-EIO}, EIO, 1},
      {"a later look fails", {300, -ECONNRESET}, ECONNRESET, 2},
      {"never shrinks", {300}, ETIMEDOUT, 0},
      {"grows", {1, 2, 3, 4, 5, 6, 7, 8, 9}, ETIMEDOUT, 0},
  };
  for (const auto& test : cases) {
    ScriptedQueue queue(test.counts);
    EXPECT_EQ(wait_until_queue_empty(queue.look(), 50ms), test.result) << test.name;
    if (test.looks != 0) {
      EXPECT_EQ(queue.looks(), test.looks) << test.name;
    }
  }
}

TEST(WaitUntilQueueEmpty, EveryByteTakenStartsTheTimeOutAgain) {
  // Five steps of 20 ms each: 100 ms in all, each step well within 50 ms.
  ScriptedQueue queue({5, 4, 3, 2, 1, 0}, 20ms);
  EXPECT_EQ(wait_until_queue_empty(queue.look(), 50ms), 0);
}

TEST(WaitUntilQueueEmpty, StalledQueueIsGivenUpAfterTheTimeOutHavingUsedLittleProcessorTime) {
  ScriptedQueue queue({300});
  const auto start = SteadyClock::now();
  const std::clock_t processor_start = std::clock();
  EXPECT_EQ(wait_until_queue_empty(queue.look(), 300ms), ETIMEDOUT);
  const double processor_seconds =
      static_cast<double>(std::clock() - processor_start) / CLOCKS_PER_SEC;
  EXPECT_GE(SteadyClock::now() - start, 300ms);
  // Looking without a pause only at first, then ever longer pauses: a few
  // milliseconds of processor time in all, not the whole wait's.
  EXPECT_LT(processor_seconds, 0.03);
}

TEST(WaitUntilWritable, ReadyFullAndBrokenPipes) {
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_NONBLOCK), 0);
  EXPECT_EQ(wait_until_writable(ends[1], 50ms), 0);
  const char block[4096] = {};
  while (write(ends[1], block, sizeof block) > 0) {
  }
  EXPECT_EQ(wait_until_writable(ends[1], 50ms), ETIMEDOUT);
  close(ends[0]);
  EXPECT_EQ(wait_until_writable(ends[1], 50ms), EPIPE);
  close(ends[1]);
}

}  // namespace
}  // namespace kveltar::device

// Tests of the device waits' hook: the sliced poll and sleep run it while
// they wait, and a signal still ends the poll.
#include "device/wait_hook.h"

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace kveltar::device {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;
using Seconds = platform::Seconds;

// A pipe whose read end is polled; closed at the end.
class Pipe {
 public:
  Pipe() { EXPECT_EQ(pipe(ends_), 0); }
  ~Pipe() {
    close(ends_[0]);
    close(ends_[1]);
  }
  int read_end() const { return ends_[0]; }
  void put_byte() { EXPECT_EQ(write(ends_[1], "x", 1), 1); }

 private:
  int ends_[2] = {-1, -1};
};

// Counts the hook's runs while it is installed; the previous hook back after.
class CountedHook {
 public:
  CountedHook() : previous_(set_wait_hook([this] { ++runs; })) {}
  ~CountedHook() { set_wait_hook(previous_); }
  int runs = 0;

 private:
  std::function<void()> previous_;
};

TEST(WaitHook, NoneSetDoesNothingAndSettingOneGivesTheOldBack) {
  run_wait_hook();
  int runs = 0;
  EXPECT_FALSE(set_wait_hook([&runs] { ++runs; }));
  run_wait_hook();
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(set_wait_hook(nullptr));
  run_wait_hook();
  EXPECT_EQ(runs, 1);
}

// A long poll runs the hook slice by slice, not once and not in a spin; a
// descriptor that is ready, or a poll that does not wait, runs it once.
TEST(WaitHook, PollRunsTheHookInEverySlice) {
  const struct {
    const char* name;
    bool ready;
    int timeout_ms;
    int answer;
    int fewest_runs;
    int most_runs;
  } cases[] = {
      {"nothing comes in 300 ms", false, 300, 0, 2, 7},
      {"ready at once", true, 300, 1, 1, 1},
      {"a look that does not wait", false, 0, 0, 1, 1},
  };
  for (const auto& test : cases) {
    Pipe pipe;
    if (test.ready) pipe.put_byte();
    CountedHook hook;
    pollfd fd{pipe.read_end(), POLLIN, 0};
    const SteadyClock::time_point began = SteadyClock::now();
    EXPECT_EQ(poll_in_slices(fd, test.timeout_ms), test.answer) << test.name;
    if (test.answer == 0) {
      EXPECT_GE(SteadyClock::now() - began, std::chrono::milliseconds(test.timeout_ms))
          << test.name;
    }
    EXPECT_GE(hook.runs, test.fewest_runs) << test.name;
    EXPECT_LE(hook.runs, test.most_runs) << test.name;
  }
}

TEST(WaitHook, PollWithoutLimitEndsWhenTheDescriptorIsReady) {
  Pipe pipe;
  CountedHook hook;
  std::thread writer([&pipe] {
    std::this_thread::sleep_for(200ms);
    pipe.put_byte();
  });
  pollfd fd{pipe.read_end(), POLLIN, 0};
  EXPECT_EQ(poll_in_slices(fd, -1), 1);
  writer.join();
  EXPECT_GE(hook.runs, 2);
}

void on_signal(int) {}

// A signal that interrupts a slice ends the whole poll, as poll(2) does, so
// that the caller sees the stop and continue.
TEST(WaitHook, ASignalEndsThePollWithEintr) {
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  struct sigaction previous {};
  ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
  Pipe pipe;
  const pthread_t polling = pthread_self();
  std::thread signaller([polling] {
    std::this_thread::sleep_for(120ms);
    pthread_kill(polling, SIGUSR1);
  });
  pollfd fd{pipe.read_end(), POLLIN, 0};
  const SteadyClock::time_point began = SteadyClock::now();
  const int answer = poll_in_slices(fd, 10'000);
  const int error = errno;
  signaller.join();
  sigaction(SIGUSR1, &previous, nullptr);
  EXPECT_EQ(answer, -1);
  EXPECT_EQ(error, EINTR);
  EXPECT_LT(SteadyClock::now() - began, 5s);
}

TEST(WaitHook, SleepRunsTheHookInEverySlice) {
  CountedHook hook;
  const SteadyClock::time_point began = SteadyClock::now();
  sleep_in_slices(300ms);
  EXPECT_GE(SteadyClock::now() - began, 300ms);
  EXPECT_GE(hook.runs, 2);
  EXPECT_LE(hook.runs, 7);
}

// The clock the devices wait on pauses as sleep_in_slices() does, on the
// platform's monotonic clock.
TEST(WaitHook, TheWaitingClockPausesInSlicesOnTheMonotonicClock) {
  CountedHook hook;
  platform::MonotonicClock& clock = waiting_clock();
  const Seconds began = clock.now();
  EXPECT_LT(std::chrono::abs(began - platform::monotonic_clock().now()), 0.1s);
  clock.pause(300ms);
  EXPECT_GE(clock.now() - began, 300ms);
  EXPECT_GE(hook.runs, 2);
  EXPECT_LE(hook.runs, 7);
}

}  // namespace
}  // namespace kveltar::device

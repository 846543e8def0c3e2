// Tests of the system's monotonic clock against the steady clock it must
// keep pace with, and of the time-of-day clock's reading of it.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/clock.h"

namespace kveltar::platform {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

TEST(MonotonicClock, RunsInSecondsAndPausesForTheTimeAsked) {
  MonotonicClock& clock = monotonic_clock();
  const Seconds began = clock.now();
  const SteadyClock::time_point steady_began = SteadyClock::now();
  clock.pause(200ms);
  const Seconds paused = clock.now() - began;
  const Seconds steady = SteadyClock::now() - steady_began;
  EXPECT_GE(paused, 200ms);
  EXPECT_LT(std::chrono::abs(paused - steady), 100ms)
      << paused.count() << " s against " << steady.count() << " s";
}

TEST(MonotonicClock, TheTimeOfDayClockReadsTheSameMonotonicClock) {
  const double reading = system_clock().monotonic_seconds();
  EXPECT_NEAR(reading, monotonic_clock().now().count(), 0.1);
}

}  // namespace
}  // namespace kveltar::platform

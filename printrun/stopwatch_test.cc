#include "printrun/stopwatch.h"

#include <gtest/gtest.h>

#include "testing/scripted_clock.h"

namespace kveltar {
namespace {

using platform::ScriptedClock;
using platform::TimeOfDay;

TEST(Stopwatch, ReadingIsSecondsSinceMidnightInSinglePrecision) {
  const struct {
    TimeOfDay time;
    float reading;
  } cases[] = {
      {{0, 0, 0, 0}, 0.0f},
      {{0, 0, 0, 1}, 0.01f},
      {{0, 0, 1, 50}, 1.5f},
      {{1, 2, 3, 4}, 3723.04f},
      {{12, 0, 0, 0}, 43200.0f},
      {{23, 59, 59, 99}, 86399.9921875f},
  };
  for (const auto& test : cases) {
    ScriptedClock clock({test.time});
    EXPECT_EQ(read_clock(clock), test.reading)
        << test.time.hours << ":" << test.time.minutes << ":" << test.time.seconds << "."
        << test.time.hundredths;
  }
}

TEST(Stopwatch, ElapsedTimeIsTheDifferenceAcrossMidnightToo) {
  const struct {
    float start;
    float stop;
    float elapsed;
  } cases[] = {
      {100.25f, 160.75f, 60.5f},
      {500.0f, 500.0f, 0.0f},             // within one clock step
      {86399.9921875f, 0.0f, 0.0078125f},  // 23:59:59.99 to midnight
      {86340.0f, 60.0f, 120.0f},           // 23:59:00 to 00:01:00
      {0.0f, 86399.9921875f, 86399.9921875f},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(elapsed_time(test.start, test.stop), test.elapsed) << test.start << " " << test.stop;
  }
}

TEST(Stopwatch, RunAcrossMidnightReportsTheTrueTime) {
  ScriptedClock clock({{23, 59, 30, 0}, {0, 0, 45, 50}});
  const float start = read_clock(clock);
  const float stop = read_clock(clock);
  EXPECT_EQ(elapsed_time(start, stop), 75.5f);
}

}  // namespace
}  // namespace kveltar

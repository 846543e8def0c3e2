// Tests of the stopwatch: midnight, clocks set back, hundredths.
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
    ScriptedClock clock({{test.time}});
    EXPECT_EQ(read_clock(clock), test.reading)
        << test.time.hours << ":" << test.time.minutes << ":" << test.time.seconds << "."
        << test.time.hundredths;
  }
}

constexpr platform::CalendarDate DAY = {2026, 3, 7};
constexpr platform::CalendarDate NEXT_DAY = {2026, 3, 8};

TEST(Stopwatch, ElapsedTimeMendsMidnightAndAClockSetBack) {
  const struct {
    const char* what;
    StopwatchReading start;
    StopwatchReading stop;
    float elapsed;
  } cases[] = {
      {"plain difference", {100.25f, DAY, 5.0}, {160.75f, DAY, 65.5}, 60.5f},
      {"within one clock step", {500.0f, DAY, 5.0}, {500.0f, DAY, 5.004}, 0.0f},
      {"the whole day", {0.0f, DAY, 0}, {86399.9921875f, DAY, 86400}, 86399.9921875f},
      {"23:59:59.99 to midnight", {86399.9921875f, DAY, 0}, {0.0f, NEXT_DAY, 0.01}, 0.0078125f},
      {"23:59:00 to 00:01:00", {86340.0f, DAY, 0}, {60.0f, NEXT_DAY, 120}, 120.0f},
      // A clock stepped forward on the same date is not told from a long run.
      {"stepped forward", {100.0f, DAY, 0}, {200.0f, DAY, 30}, 100.0f},
      // Stepped back 20 s during a 30 s run: the monotonic clock, to hundredths.
      {"stepped back", {43220.0f, DAY, 1000.0}, {43230.0f - 20, DAY, 1030.004}, 30.0f},
      {"stepped back, rounded up", {43220.0f, DAY, 1000.0}, {43200.0f, DAY, 1030.005}, 30.01f},
      {"stepped back by more than the run", {43220.0f, DAY, 7.25}, {43000.0f, DAY, 9.5}, 2.25f},
  };
  for (const auto& test : cases) EXPECT_EQ(elapsed_time(test.start, test.stop), test.elapsed) << test.what;
}

TEST(Stopwatch, ReadingTakesTheDateAndMonotonicClockOfItsMoment) {
  ScriptedClock clock({{{23, 59, 30, 0}, DAY, 10.0}, {{0, 0, 45, 50}, NEXT_DAY, 85.5}});
  const StopwatchReading start = read_stopwatch(clock);
  const StopwatchReading stop = read_stopwatch(clock);
  EXPECT_EQ(start.seconds, 86370.0f);
  EXPECT_EQ(start.date.day, 7);
  EXPECT_EQ(start.monotonic_seconds, 10.0);
  EXPECT_EQ(stop.seconds, 45.5f);
  EXPECT_EQ(stop.date.day, 8);
  EXPECT_EQ(elapsed_time(start, stop), 75.5f);
  EXPECT_EQ(clock.readings(), 2u);
}

}  // namespace
}  // namespace kveltar

// Tests of the stopwatch: midnight, summer time, clocks set back, hundredths.
#include "printrun/stopwatch.h"

#include <gtest/gtest.h>

#include "testing/scripted_clock.h"

namespace kveltar {
namespace {

using platform::CalendarDate;
using platform::ScriptedClock;
using platform::ScriptedReading;
using platform::TimeOfDay;

TEST(Stopwatch, ReadingIsSecondsSinceMidnightInSinglePrecision) {
  const struct {
    TimeOfDay time;
    float reading;
  } cases[] = {
      {{0, 0, 0, 0}, 0.0f},     {{0, 0, 0, 1}, 0.01f},     {{0, 0, 1, 50}, 1.5f},
      {{1, 2, 3, 4}, 3723.04f}, {{12, 0, 0, 0}, 43200.0f}, {{23, 59, 59, 99}, 86399.9921875f},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(seconds_since_midnight(test.time), test.reading)
        << test.time.hours << ":" << test.time.minutes << ":" << test.time.seconds << "."
        << test.time.hundredths;
  }
}

constexpr CalendarDate DAY = {2026, 3, 7};
constexpr CalendarDate NEXT_DAY = {2026, 3, 8};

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
      {"in summer time", {100.25f, DAY, 5.0, 7200}, {160.75f, DAY, 65.5, 7200}, 60.5f},
      // A clock stepped forward on the same date is not told from a long run.
      {"stepped forward", {100.0f, DAY, 0}, {200.0f, DAY, 30}, 100.0f},
      // Stepped back 20 s during a 30 s run: the monotonic clock, to hundredths.
      {"stepped back", {43220.0f, DAY, 1000.0}, {43230.0f - 20, DAY, 1030.004}, 30.0f},
      {"stepped back, rounded up", {43220.0f, DAY, 1000.0}, {43200.0f, DAY, 1030.005}, 30.01f},
      {"stepped back by more than the run", {43220.0f, DAY, 7.25}, {43000.0f, DAY, 9.5}, 2.25f},
  };
  for (const auto& test : cases)
    EXPECT_EQ(elapsed_time(test.start, test.stop), test.elapsed) << test.what;
}

// The zone of the cases below: central European time, an hour ahead of UTC
// in winter and two in summer (which starts at 02:00 CET on the last Sunday
// of March and ends at 03:00 CEST on the last Sunday of October).
constexpr int CET = 3600;
constexpr int CEST = 7200;
constexpr CalendarDate SUMMER_TIME_STARTS = {2027, 3, 28};
constexpr CalendarDate SUMMER_TIME_ENDS = {2027, 10, 31};

// A run of 3.96 s on the monotonic clock while the time of day does what the
// system's clock may do meanwhile; the time the report shows.
TEST(Stopwatch, ElapsedTimeOfARunWhileTheClockChanges) {
  const struct {
    const char* what;
    ScriptedReading start;
    ScriptedReading stop;
    double elapsed;
  } cases[] = {
      {"nothing", {{12, 0, 0, 0}, DAY, 100, CET}, {{12, 0, 3, 96}, DAY, 103.96, CET}, 3.96},
      {"set back 1 h", {{12, 0, 0, 0}, DAY, 100, CET}, {{11, 0, 3, 96}, DAY, 103.96, CET}, 3.96},
      {"across midnight",
       {{23, 59, 58, 0}, DAY, 100, CET},
       {{0, 0, 1, 96}, NEXT_DAY, 103.96, CET},
       3.96},
      {"across the new year",
       {{23, 59, 58, 0}, {2026, 12, 31}, 100, CET},
       {{0, 0, 1, 96}, {2027, 1, 1}, 103.96, CET},
       3.96},
      {"summer time ends",
       {{2, 59, 58, 0}, SUMMER_TIME_ENDS, 100, CEST},
       {{2, 0, 1, 96}, SUMMER_TIME_ENDS, 103.96, CET},
       3.96},
      {"set back 10 s across midnight (00:00:01 -> 23:59:52)",
       {{0, 0, 1, 0}, NEXT_DAY, 100, CET},
       {{23, 59, 54, 96}, DAY, 103.96, CET},
       3.96},
      {"summer time starts",
       {{1, 59, 58, 0}, SUMMER_TIME_STARTS, 100, CET},
       {{3, 0, 1, 96}, SUMMER_TIME_STARTS, 103.96, CEST},
       3.96},
      // Not told from a run of an hour and 3.96 s, or of 1.96 s.
      {"set forward 1 h",
       {{12, 0, 0, 0}, DAY, 100, CET},
       {{13, 0, 3, 96}, DAY, 103.96, CET},
       3603.96},
      {"set back 2 s", {{12, 0, 0, 0}, DAY, 100, CET}, {{12, 0, 1, 96}, DAY, 103.96, CET}, 1.96},
  };
  for (const auto& test : cases) {
    ScriptedClock clock({test.start, test.stop});
    const StopwatchReading start = read_stopwatch(clock);
    const StopwatchReading stop = read_stopwatch(clock);
    // Within the readings' single precision: 1/2048 s at 03:00.
    EXPECT_NEAR(elapsed_time(start, stop), test.elapsed, 1.0 / 1024) << test.what;
  }
}

TEST(Stopwatch, ReadingTakesTheDateOffsetAndMonotonicClockOfItsMoment) {
  ScriptedClock clock({{{23, 59, 30, 0}, DAY, 10.0, CEST}, {{0, 0, 45, 50}, NEXT_DAY, 85.5, CEST}});
  const StopwatchReading start = read_stopwatch(clock);
  const StopwatchReading stop = read_stopwatch(clock);
  EXPECT_EQ(start.seconds, 86370.0f);
  EXPECT_EQ(start.date.day, 7);
  EXPECT_EQ(start.monotonic_seconds, 10.0);
  EXPECT_EQ(start.utc_offset_seconds, CEST);
  EXPECT_EQ(stop.seconds, 45.5f);
  EXPECT_EQ(stop.date.day, 8);
  EXPECT_EQ(stop.utc_offset_seconds, CEST);
  EXPECT_EQ(elapsed_time(start, stop), 75.5f);
  EXPECT_EQ(clock.readings(), 2u);
}

}  // namespace
}  // namespace kveltar

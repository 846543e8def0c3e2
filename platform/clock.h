// The system's time-of-day clock and calendar, and its monotonic clock.
#pragma once

#include <chrono>

namespace kveltar::platform {

// Seconds on a monotonic clock.
using Seconds = std::chrono::duration<double>;

// A clock that nobody sets: it only runs forward, whatever happens to the
// time of day; and a sleep on it. A faked one in tests, so that waits and
// time-outs are told without waiting.
class MonotonicClock {
 public:
  virtual ~MonotonicClock() = default;
  // Seconds from an arbitrary start.
  virtual Seconds now() = 0;
  // Sleeps for the time.
  virtual void pause(Seconds time) = 0;
};

// The system's monotonic clock; its pauses are plain sleeps.
MonotonicClock& monotonic_clock();

// Local time of day.
struct TimeOfDay {
  int hours;       // 0..23
  int minutes;     // 0..59
  int seconds;     // 0..59
  int hundredths;  // 0..99
};

// Local calendar date.
struct CalendarDate {
  int year;   // four digits
  int month;  // 1..12
  int day;    // 1..31
};

// One reading of the local time: the time of day, its date and the local
// time's offset from UTC, all of the same moment.
struct LocalTime {
  TimeOfDay time;
  CalendarDate date;
  int utc_offset_seconds;  // ahead of UTC: 3600 in central European winter time, 7200 in summer
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalTime local_time() = 0;
  // The monotonic clock's seconds (see MonotonicClock).
  virtual double monotonic_seconds() = 0;
};

// The C library's real-time clock in local time: one clock for the whole program.
Clock& system_clock();

}  // namespace kveltar::platform

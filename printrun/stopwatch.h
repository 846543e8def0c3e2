// The stopwatch: readings of the time-of-day clock and their difference.
#pragma once

#include "platform/clock.h"

namespace kveltar {

// Seconds since local midnight with the hundredths, rounded to single
// precision: 23:59:59.99 -> 86399.9921875.
float seconds_since_midnight(const platform::TimeOfDay& time);

// One reading of the stopwatch: the time of day that the report shows, with
// the date, the local time's offset from UTC and the monotonic clock of the
// same moment, which tell a run across midnight or a change to or from
// summer time from a clock that was set back.
struct StopwatchReading {
  float seconds = 0;  // seconds_since_midnight
  platform::CalendarDate date{};
  double monotonic_seconds = 0;
  int utc_offset_seconds = 0;
};

StopwatchReading read_stopwatch(platform::Clock& clock);

// The run's elapsed time in single precision: stop - start, plus a day for
// every date between them, less the change of the UTC offset (summer time
// starting: an hour less; ending: an hour more). When that is negative the
// clock was set back during the run (further than the run took, or across
// midnight: the date went backwards), and the monotonic clock's time is
// taken, rounded to hundredths (a 20 s step back in a 30.004 s run: 30.00).
// A step forward, or back by less than the run took, on the same date and
// offset is not told from a longer or shorter run.
float elapsed_time(const StopwatchReading& start, const StopwatchReading& stop);

}  // namespace kveltar

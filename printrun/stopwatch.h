// The stopwatch: readings of the time-of-day clock and their difference.
#pragma once

#include "platform/clock.h"

namespace kveltar {

// Seconds since local midnight with the hundredths, rounded to single precision.
float read_clock(platform::Clock& clock);

// One reading of the stopwatch: the time of day that the report shows, with
// the date and the monotonic clock of the same moment, which tell a run
// across midnight from a clock that was set back.
struct StopwatchReading {
  float seconds = 0;  // read_clock
  platform::CalendarDate date{};
  double monotonic_seconds = 0;
};

StopwatchReading read_stopwatch(platform::Clock& clock);

// The run's elapsed time in single precision: stop - start, when the stop
// reading is not below the start reading. Below it, on another date the run
// crossed midnight and 86,400 seconds are added; on the same date the clock
// was set back during the run, and the monotonic clock's time is taken,
// rounded to hundredths (a 20 s step back in a 30.004 s run: 30.00).
float elapsed_time(const StopwatchReading& start, const StopwatchReading& stop);

}  // namespace kveltar

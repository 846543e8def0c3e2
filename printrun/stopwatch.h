// The stopwatch: readings of the time-of-day clock and their difference.
#pragma once

#include "platform/clock.h"

namespace kveltar {

// Seconds since local midnight with the hundredths, rounded to single precision.
float read_clock(platform::Clock& clock);

// stop - start in single precision; a stop reading below the start reading
// means the run crossed midnight, and 86,400 seconds are added.
float elapsed_time(float start, float stop);

}  // namespace kveltar

// The stopwatch: clock readings and the elapsed time between them.
#include "printrun/stopwatch.h"

#include <cmath>

namespace kveltar {
namespace {

constexpr double SECONDS_PER_DAY = 86'400;
constexpr double HUNDREDTHS_PER_SECOND = 100;

// True when both dates are the same day.
bool same_date(const platform::CalendarDate& a, const platform::CalendarDate& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day;
}

}  // namespace

float read_clock(platform::Clock& clock) {
  const platform::TimeOfDay now = clock.time_of_day();
  // At most 8,639,999 hundredths: exact in single precision, so the one
  // division below is the one rounding (23:59:59.99 -> 86399.9921875).
  const float hundredths = static_cast<float>(
      ((now.hours * 60 + now.minutes) * 60 + now.seconds) * 100 + now.hundredths);
  return hundredths / 100.0f;
}

StopwatchReading read_stopwatch(platform::Clock& clock) {
  StopwatchReading reading;
  // The time first, then the date: should midnight fall between them the
  // date is a day late, and the elapsed time is still right (a stop reading
  // below the start on the same date takes the monotonic clock).
  reading.seconds = read_clock(clock);
  reading.date = clock.today();
  reading.monotonic_seconds = clock.monotonic_seconds();
  return reading;
}

float elapsed_time(const StopwatchReading& start, const StopwatchReading& stop) {
  // Formed exactly in double and rounded once.
  const double difference = static_cast<double>(stop.seconds) - start.seconds;
  if (stop.seconds >= start.seconds) return static_cast<float>(difference);
  if (!same_date(start.date, stop.date)) return static_cast<float>(difference + SECONDS_PER_DAY);
  const double monotonic = stop.monotonic_seconds - start.monotonic_seconds;
  return static_cast<float>(std::round(monotonic * HUNDREDTHS_PER_SECOND) / HUNDREDTHS_PER_SECOND);
}

}  // namespace kveltar

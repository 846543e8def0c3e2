// The stopwatch: clock readings and the elapsed time between them.
#include "printrun/stopwatch.h"

#include <chrono>
#include <cmath>

namespace kveltar {
namespace {

constexpr double SECONDS_PER_DAY = 86'400;
constexpr double HUNDREDTHS_PER_SECOND = 100;

// The day a date names, counted on the calendar.
std::chrono::sys_days day_of(const platform::CalendarDate& date) {
  return std::chrono::year{date.year} / std::chrono::month{static_cast<unsigned>(date.month)} /
         std::chrono::day{static_cast<unsigned>(date.day)};
}

// Whole days from one date to another: 1 across midnight, -1 for a date set back.
double days_between(const platform::CalendarDate& from, const platform::CalendarDate& to) {
  return static_cast<double>((day_of(to) - day_of(from)).count());
}

}  // namespace

float seconds_since_midnight(const platform::TimeOfDay& time) {
  // At most 8,639,999 hundredths: exact in single precision, so the one
  // division below is the one rounding.
  const float hundredths = static_cast<float>(
      ((time.hours * 60 + time.minutes) * 60 + time.seconds) * 100 + time.hundredths);
  return hundredths / 100.0f;
}

StopwatchReading read_stopwatch(platform::Clock& clock) {
  // The time of day, its date and offset from one reading, so that midnight
  // or a change of summer time cannot fall between them.
  const platform::LocalTime now = clock.local_time();
  StopwatchReading reading;
  reading.seconds = seconds_since_midnight(now.time);
  reading.date = now.date;
  reading.monotonic_seconds = clock.monotonic_seconds();
  reading.utc_offset_seconds = now.utc_offset_seconds;
  return reading;
}

float elapsed_time(const StopwatchReading& start, const StopwatchReading& stop) {
  // Formed exactly in double and rounded once: on a run within one day and
  // one offset it is the plain difference of the two readings.
  const double difference = static_cast<double>(stop.seconds) - start.seconds +
                            days_between(start.date, stop.date) * SECONDS_PER_DAY -
                            (stop.utc_offset_seconds - start.utc_offset_seconds);
  if (difference >= 0) return static_cast<float>(difference);
  const double monotonic = stop.monotonic_seconds - start.monotonic_seconds;
  return static_cast<float>(std::round(monotonic * HUNDREDTHS_PER_SECOND) / HUNDREDTHS_PER_SECOND);
}

}  // namespace kveltar

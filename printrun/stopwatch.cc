#include "printrun/stopwatch.h"

namespace kveltar {
namespace {

constexpr double SECONDS_PER_DAY = 86'400;

}  // namespace

float read_clock(platform::Clock& clock) {
  const platform::TimeOfDay now = clock.time_of_day();
  // At most 8,639,999 hundredths: exact in single precision, so the one
  // division below is the one rounding (23:59:59.99 -> 86399.9921875).
  const float hundredths = static_cast<float>(
      ((now.hours * 60 + now.minutes) * 60 + now.seconds) * 100 + now.hundredths);
  return hundredths / 100.0f;
}

float elapsed_time(float start, float stop) {
  // Formed exactly in double and rounded once.
  const double difference = static_cast<double>(stop) - start;
  return static_cast<float>(stop < start ? difference + SECONDS_PER_DAY : difference);
}

}  // namespace kveltar

// A clock for tests: gives the readings it was told, in order.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <vector>

#include "platform/clock.h"

namespace kveltar::platform {

// One reading of the scripted clock: the time of day, and the date and the
// monotonic clock at that moment.
struct ScriptedReading {
  TimeOfDay time;
  CalendarDate date = {2026, 3, 7};
  double monotonic_seconds = 0;
};

class ScriptedClock final : public Clock {
 public:
  // One reading for every time_of_day(), in order: {{12, 0, 0, 0}} is noon
  // on the default date.
  explicit ScriptedClock(std::initializer_list<ScriptedReading> readings);

  // The next reading's time; the last one again once the script is used up.
  TimeOfDay time_of_day() override;
  // The date and the monotonic clock of the reading last given (before any: the first).
  CalendarDate today() override { return current().date; }
  double monotonic_seconds() override { return current().monotonic_seconds; }

  // How many times the time of day has been read.
  std::size_t readings() const { return readings_; }

 private:
  // The reading last given, or the first before any.
  const ScriptedReading& current() const;

  std::vector<ScriptedReading> script_;
  std::size_t readings_ = 0;
};

}  // namespace kveltar::platform

// A clock for tests: gives the readings it was told, in order.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <vector>

#include "platform/clock.h"

namespace kveltar::platform {

// One reading of the scripted clock: the time of day, and the date, the
// monotonic clock and the local time's offset from UTC (the zone) at that moment.
struct ScriptedReading {
  TimeOfDay time;
  CalendarDate date = {2026, 3, 7};
  double monotonic_seconds = 0;
  int utc_offset_seconds = 0;
};

class ScriptedClock final : public Clock {
 public:
  // One reading for every local_time(), in order: {{12, 0, 0, 0}} is noon
  // on the default date.
  explicit ScriptedClock(std::initializer_list<ScriptedReading> readings);

  // The next reading; the last one again once the script is used up.
  LocalTime local_time() override;
  // The monotonic clock of the reading last given (before any: the first).
  double monotonic_seconds() override { return current().monotonic_seconds; }

  // How many times the local time has been read.
  std::size_t readings() const { return readings_; }

 private:
  // The reading last given, or the first before any.
  const ScriptedReading& current() const;

  std::vector<ScriptedReading> script_;
  std::size_t readings_ = 0;
};

}  // namespace kveltar::platform

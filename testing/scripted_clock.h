// A clock for tests: gives the times of day it was told, in order.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <vector>

#include "platform/clock.h"

namespace kveltar::platform {

class ScriptedClock final : public Clock {
 public:
  explicit ScriptedClock(std::initializer_list<TimeOfDay> times, CalendarDate date = {2026, 3, 7});

  // The next time of the script; the last one again once the script is used up.
  TimeOfDay time_of_day() override;
  CalendarDate today() override { return date_; }

  // How many times the clock has been read.
  std::size_t readings() const { return readings_; }

 private:
  std::vector<TimeOfDay> times_;
  CalendarDate date_;
  std::size_t readings_ = 0;
};

}  // namespace kveltar::platform

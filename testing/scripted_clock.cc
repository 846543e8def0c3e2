#include "testing/scripted_clock.h"

#include <algorithm>

namespace kveltar::platform {

ScriptedClock::ScriptedClock(std::initializer_list<TimeOfDay> times, CalendarDate date)
    : times_(times), date_(date) {}

TimeOfDay ScriptedClock::time_of_day() {
  if (times_.empty()) return {0, 0, 0, 0};
  const std::size_t index = std::min(readings_, times_.size() - 1);
  ++readings_;
  return times_[index];
}

}  // namespace kveltar::platform

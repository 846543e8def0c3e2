// A clock that gives scripted readings, for tests.
#include "testing/scripted_clock.h"

#include <algorithm>

namespace kveltar::platform {

ScriptedClock::ScriptedClock(std::initializer_list<ScriptedReading> readings) : script_(readings) {
  if (script_.empty()) script_.push_back({{0, 0, 0, 0}});
}

LocalTime ScriptedClock::local_time() {
  ++readings_;
  const ScriptedReading& reading = current();
  return {reading.time, reading.date, reading.utc_offset_seconds};
}

const ScriptedReading& ScriptedClock::current() const {
  const std::size_t given = std::max<std::size_t>(readings_, 1);
  return script_[std::min(given, script_.size()) - 1];
}

}  // namespace kveltar::platform

// How long a printer has stood stalled, told from looks made now and then
// while the program waits for the operator (a device's watch()): each look
// says whether the printer stood stalled since the one before, and a run of
// such looks is a stall once it has lasted the no-progress time-out; a look
// that finds it well starts the count afresh. A look is due only once the
// look interval has passed since the last one, and the gap between two looks
// counts for at most the longest gap: a longer gap was the program stopped
// by job control, which never counts (see no_progress_watch.h).
//
// Example, a 30 s time-out, looks every 0.5 s and a longest gap of 1 s: a
// printer found paused at every look from 10 s on (that look counting the
// half second since the one before) is stalled at 39.5 s; a look at 25 s
// that finds it printing starts the count afresh; a stop of 35 s between
// two looks counts 1 s.
#pragma once

#include <chrono>
#include <optional>

#include "device/no_progress_watch.h"

namespace kveltar::device {

// How often a device is looked at, and the most one gap between two looks counts.
struct LookRule {
  Seconds interval{0};
  Seconds longest_gap{1.0};
};

class StallWatch {
 public:
  StallWatch(std::chrono::milliseconds timeout, LookRule rule, MonotonicClock& clock)
      : watch_(timeout), rule_(rule), clock_(clock) {}

  // True when a look is due (the first, or the interval has passed since
  // the last), which then stands for the time since the last.
  bool look_due();
  // What the look just due found: true once the printer has stood stalled
  // for the time-out.
  bool looked(bool stalled);
  // How long the printer has stood stalled, in whole seconds.
  long long stalled_seconds() const;

 private:
  NoProgressWatch watch_;
  LookRule rule_;
  MonotonicClock& clock_;
  std::optional<Seconds> last_look_;
  Seconds look_began_{0};
};

}  // namespace kveltar::device

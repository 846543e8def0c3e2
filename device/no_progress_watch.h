// How long a device has taken nothing, counted by the looks that waited for
// it: a look counts for as long as it lasted, never longer than it was asked
// to last. So the time the program spends stopped by job control (a poll
// that ends only after the continue, or the gap between two looks) never
// counts, and a look interrupted by a signal (the stop and continue) starts
// the count afresh.
//
// Example, a 30 s time-out and looks of 1.5 s: 18 looks that find nothing
// count 27 s; the program is stopped for 35 s in the 19th, which ends after
// the continue: it counts 1.5 s, and the 20th look times out. Had the 19th
// ended with EINTR, the count would start again from 0.
#pragma once

#include <chrono>

#include "platform/clock.h"

namespace kveltar::device {

// The devices count their waits on the platform's monotonic clock.
using platform::MonotonicClock;
using platform::Seconds;

class NoProgressWatch {
 public:
  explicit NoProgressWatch(std::chrono::milliseconds timeout) : timeout_(timeout) {}

  // Progress, or an interrupted look: the count starts again from 0.
  void restart() { counted_ = Seconds::zero(); }
  // A look that was asked to last `asked` ran from `began` to `ended`.
  void looked(Seconds began, Seconds ended, Seconds asked);
  // True once the count has reached the time-out.
  bool expired() const { return counted_ >= timeout_; }
  // The time counted so far.
  Seconds counted() const { return counted_; }
  // What is left of the time-out, rounded up to a millisecond.
  std::chrono::milliseconds left() const;

 private:
  Seconds timeout_;
  Seconds counted_{0};
};

}  // namespace kveltar::device

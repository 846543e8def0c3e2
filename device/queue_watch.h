// Whether the bytes queued toward a printer have stood still for the
// no-progress time-out, told from looks made now and then while the program
// waits for the operator (the device's watch()): a look that finds the queue
// at the length it had at the last look counts the gap since then, at most
// LONGEST_COUNTED_GAP (see stall_watch.h).
//
// Example, a 30 s time-out and looks every 0.25 s: a queue found at 700
// bytes look after look is stalled 30 s after the first of those looks; a
// look that finds 650 starts the count afresh, and so does an empty queue.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>

#include "device/stall_watch.h"

namespace kveltar::device {

// The most one gap between two looks counts.
inline constexpr Seconds LONGEST_COUNTED_GAP{1.0};

class QueueWatch {
 public:
  QueueWatch(std::chrono::milliseconds timeout, MonotonicClock& clock)
      : watch_(timeout, {Seconds::zero(), LONGEST_COUNTED_GAP}, clock) {}

  // A look found `queued` bytes still queued: true once a queue that is not
  // empty has kept the same length for the time-out.
  bool stalled(std::size_t queued);
  // Bytes were handed over since the last look: the next look starts afresh.
  void forget() { last_queued_.reset(); }

 private:
  StallWatch watch_;
  std::optional<std::size_t> last_queued_;
};

}  // namespace kveltar::device

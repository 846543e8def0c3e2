// Counting the time a device takes nothing, look by look.
#include "device/no_progress_watch.h"

#include <algorithm>

#include "device/wait_hook.h"

namespace kveltar::device {

Seconds monotonic_now() { return std::chrono::steady_clock::now().time_since_epoch(); }

// In slices, so that the wait hook runs during a long pause.
void MonotonicClock::pause(Seconds time) { sleep_in_slices(time); }

void NoProgressWatch::looked(Seconds began, Seconds ended, Seconds asked) {
  counted_ += std::clamp(ended - began, Seconds::zero(), asked);
}

std::chrono::milliseconds NoProgressWatch::left() const {
  if (expired()) return std::chrono::milliseconds::zero();
  return std::chrono::ceil<std::chrono::milliseconds>(timeout_ - counted_);
}

}  // namespace kveltar::device

// Counting the time a device takes nothing, look by look.
#include "device/no_progress_watch.h"

#include <algorithm>

namespace kveltar::device {

void NoProgressWatch::looked(Seconds began, Seconds ended, Seconds asked) {
  counted_ += std::clamp(ended - began, Seconds::zero(), asked);
}

std::chrono::milliseconds NoProgressWatch::left() const {
  if (expired()) return std::chrono::milliseconds::zero();
  return std::chrono::ceil<std::chrono::milliseconds>(timeout_ - counted_);
}

}  // namespace kveltar::device

// Telling a stalled printer from looks made now and then.
#include "device/stall_watch.h"

namespace kveltar::device {

bool StallWatch::look_due() {
  const Seconds now = clock_.now();
  if (last_look_ && now - *last_look_ < rule_.interval) return false;
  look_began_ = last_look_.value_or(now);
  last_look_ = now;
  return true;
}

bool StallWatch::looked(bool stalled) {
  if (!stalled) {
    watch_.restart();
    return false;
  }
  watch_.looked(look_began_, *last_look_, rule_.longest_gap);
  return watch_.expired();
}

long long StallWatch::stalled_seconds() const {
  return static_cast<long long>(watch_.counted().count());
}

}  // namespace kveltar::device

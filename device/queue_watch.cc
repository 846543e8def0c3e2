// Telling a stalled queue from looks made now and then.
#include "device/queue_watch.h"

namespace kveltar::device {

// Any change of length is the printer's doing or a new write: both start the
// count again; only the same length again counts the gap since the last look.
bool QueueWatch::stalled(std::size_t queued) {
  const Seconds now = clock_.now();
  if (last_queued_ == queued && queued > 0) {
    watch_.looked(last_look_, now, LONGEST_COUNTED_GAP);
  } else {
    watch_.restart();
  }
  last_queued_ = queued;
  last_look_ = now;
  return queued > 0 && watch_.expired();
}

}  // namespace kveltar::device

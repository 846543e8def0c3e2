// Telling a stalled queue from looks made now and then.
#include "device/queue_watch.h"

namespace kveltar::device {

// Any change of length is the printer's doing or a new write: both start the
// count again; only the same length again counts the gap since the last look.
bool QueueWatch::stalled(std::size_t queued) {
  watch_.look_due();
  const bool kept_its_length = last_queued_ == queued && queued > 0;
  last_queued_ = queued;
  return watch_.looked(kept_its_length);
}

}  // namespace kveltar::device

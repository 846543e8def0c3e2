// Waiting until a device has passed on every byte it was handed: the
// kernel's queue for it empty, with the same no-progress time-out as a write,
// counted the same way (time stopped by job control does not count).
#pragma once

#include <chrono>
#include <functional>

namespace kveltar::device {

// Looks at a device's queue: puts the bytes still queued (handed over but not
// yet taken by the printer) into queued and returns 0, or returns the errno
// of a look that failed.
using QueueLook = std::function<int(int& queued)>;

// Looks until the queue is empty and returns 0; ETIMEDOUT when it did not
// shrink within the time-out (every byte less starts the time-out again), or
// the errno of a failed look. For the first 200 us it looks without a
// pause, then with pauses that grow from 50 us to 10 ms, so that a queue that
// empties within microseconds is seen at once and a long wait costs next to
// no processor time.
int wait_until_queue_empty(const QueueLook& look, std::chrono::milliseconds no_progress_timeout);

// Waits until poll(2) reports the descriptor writable, which a USB printer
// does only once no transfer is in flight: 0, ETIMEDOUT after the time-out,
// EPIPE when the device has hung up or reports an error.
int wait_until_writable(int fd, std::chrono::milliseconds timeout);

}  // namespace kveltar::device

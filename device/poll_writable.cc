// Looking whether a descriptor takes bytes, with the wait hook running.
#include "device/poll_writable.h"

#include <poll.h>

#include <cerrno>

#include "device/wait_hook.h"

namespace kveltar::device {

// In slices, so that the wait hook runs while the device is busy.
WaitAnswer poll_writable(int fd, std::chrono::milliseconds timeout) {
  pollfd ready{fd, POLLOUT, 0};
  const int answer = poll_in_slices(ready, static_cast<int>(timeout.count()));
  if (answer > 0) return WaitAnswer::WRITABLE;
  if (answer < 0 && errno == EINTR) return WaitAnswer::INTERRUPTED;
  // Any other failed poll is told by the write that follows it.
  return answer < 0 ? WaitAnswer::WRITABLE : WaitAnswer::NOT_YET;
}

}  // namespace kveltar::device

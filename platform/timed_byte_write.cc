// One byte to a non-blocking descriptor, waiting while the device is busy.
#include "platform/timed_byte_write.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <thread>

namespace kveltar::platform {
namespace {

using std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;

// The pause before trying again when the device said it was ready and then
// refused the byte anyway: the parallel port driver has no wait of its own,
// and without the pause the retries would spin.
constexpr milliseconds RETRY_PAUSE{5};

}  // namespace

int error_of_refusal(ssize_t written) { return written < 0 ? errno : EAGAIN; }

int write_byte_waiting(int fd, std::uint8_t byte, milliseconds no_progress_timeout,
                       ByteWriteCall write_call, int first_error) {
  const SteadyClock::time_point deadline = SteadyClock::now() + no_progress_timeout;
  bool said_ready = false;
  int error = first_error;
  for (;;) {
    if (error != EINTR) {
      if (error != EAGAIN && error != EWOULDBLOCK) return error;
      const milliseconds left = std::chrono::ceil<milliseconds>(deadline - SteadyClock::now());
      if (left <= milliseconds::zero()) return ETIMEDOUT;
      if (said_ready) std::this_thread::sleep_for(std::min(left, RETRY_PAUSE));
      pollfd ready{fd, POLLOUT, 0};
      said_ready = poll(&ready, 1, static_cast<int>(left.count())) > 0;
    }
    const ssize_t written = write_call(fd, byte);
    if (written == 1) return 0;
    error = error_of_refusal(written);
  }
}

}  // namespace kveltar::platform

// One byte to a non-blocking descriptor, waiting while the device is busy
// but no longer than a no-progress time-out.
#pragma once

#include <chrono>
#include <cstdint>
#include <sys/types.h>

namespace kveltar::platform {

// How long a printer may take no byte at all before it counts as not ready.
// A slow printer that keeps taking bytes never reaches it: the time runs per byte.
inline constexpr std::chrono::milliseconds NO_PROGRESS_TIMEOUT{30'000};

// The system call that hands over one byte: write(2) or send(2), as the device needs.
using ByteWriteCall = ssize_t (*)(int fd, std::uint8_t byte);

// Why a write that did not take the byte refused it: its errno, or EAGAIN
// when it took nothing without an error.
int error_of_refusal(ssize_t written);

// The rest of write_byte_within once the first try was refused with
// first_error: an interrupted write is tried again at once, a busy device
// is waited for until the time-out, any other error is the answer.
int write_byte_waiting(int fd, std::uint8_t byte, std::chrono::milliseconds no_progress_timeout,
                       ByteWriteCall write_call, int first_error);

// Writes the byte; returns 0 once the device has taken it, ETIMEDOUT when it
// took nothing within the time-out, or the errno of the failed call. The
// first try is inline, so that a byte taken at once, the usual case, costs
// the system call and little else.
inline int write_byte_within(int fd, std::uint8_t byte,
                             std::chrono::milliseconds no_progress_timeout,
                             ByteWriteCall write_call) {
  const ssize_t written = write_call(fd, byte);
  if (written == 1) return 0;
  return write_byte_waiting(fd, byte, no_progress_timeout, write_call, error_of_refusal(written));
}

}  // namespace kveltar::platform

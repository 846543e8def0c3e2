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

// The waiting half of write_byte_within, once the device refused the first
// try: tries again, waiting while it is busy, until the time-out.
int write_byte_waiting(int fd, std::uint8_t byte, std::chrono::milliseconds no_progress_timeout,
                       ByteWriteCall write_call);

// Writes the byte; returns 0 once the device has taken it, ETIMEDOUT when it
// took nothing within the time-out, or the errno of the failed call. The
// first try is inline, so that a byte taken at once, the usual case, costs
// the system call and little else.
inline int write_byte_within(int fd, std::uint8_t byte,
                             std::chrono::milliseconds no_progress_timeout,
                             ByteWriteCall write_call) {
  if (write_call(fd, byte) == 1) return 0;
  return write_byte_waiting(fd, byte, no_progress_timeout, write_call);
}

}  // namespace kveltar::platform

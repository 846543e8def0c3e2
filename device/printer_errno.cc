// The one table from errno values to printer failures.
#include "device/printer_errno.h"

#include <cerrno>
#include <cstring>

namespace kveltar::device {
namespace {

struct ErrnoFailure {
  int error;
  DeviceFailure failure;
};

// The one table of errno values a printer write can meet. An open that fails
// is always UNAVAILABLE and does not come here; EIO is told apart by the
// device itself (printer status, or a hung-up line) before it falls back here.
constexpr ErrnoFailure ERRNO_FAILURES[] = {
    {ENODEV, DeviceFailure::UNAVAILABLE},  // unplugged
    {ENXIO, DeviceFailure::UNAVAILABLE},
    {ECONNREFUSED, DeviceFailure::UNAVAILABLE},
    {EHOSTUNREACH, DeviceFailure::UNAVAILABLE},
    {ENETUNREACH, DeviceFailure::UNAVAILABLE},
    {ENOSPC, DeviceFailure::OUT_OF_PAPER},
    {ETIMEDOUT, DeviceFailure::TIMEOUT},
    {EPIPE, DeviceFailure::FAULT},
    {ECONNRESET, DeviceFailure::FAULT},
};

}  // namespace

DeviceFailure failure_of_errno(int error) {
  for (const ErrnoFailure& entry : ERRNO_FAILURES) {
    if (entry.error == error) return entry.failure;
  }
  return DeviceFailure::IO_ERROR;
}

std::string errno_reason(int error) {
  char text[256];
  return strerror_r(error, text, sizeof text);
}

}  // namespace kveltar::device

// Tests of what errno values from a printer say.
#include "device/printer_errno.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace kveltar::device {
namespace {

TEST(PrinterErrno, NamesTheFailureAndTheSystemsReason) {
  const struct {
    int error;
    DeviceFailure failure;
    const char* reason;
  } cases[] = {
      {ENODEV, DeviceFailure::UNAVAILABLE, "No such device"},
      {ECONNREFUSED, DeviceFailure::UNAVAILABLE, "Connection refused"},
      {EHOSTUNREACH, DeviceFailure::UNAVAILABLE, "No route to host"},
      {ENOSPC, DeviceFailure::OUT_OF_PAPER, "No space left on device"},
      {ETIMEDOUT, DeviceFailure::TIMEOUT, "Connection timed out"},
      {EPIPE, DeviceFailure::FAULT, "Broken pipe"},
      {ECONNRESET, DeviceFailure::FAULT, "Connection reset by peer"},
      {EIO, DeviceFailure::IO_ERROR, "Input/output error"},
      {EACCES, DeviceFailure::IO_ERROR, "Permission denied"},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(failure_of_errno(test.error), test.failure) << test.reason;
    EXPECT_EQ(errno_reason(test.error), test.reason);
  }
}

}  // namespace
}  // namespace kveltar::device

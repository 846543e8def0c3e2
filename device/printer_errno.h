// What an errno value from a printer write says about the printer.
#pragma once

#include <string>

#include "device/printer_device.h"

namespace kveltar::device {

// The printer failure an errno of a write or send names: ENOSPC -> OUT_OF_PAPER,
// EPIPE -> FAULT, ETIMEDOUT (also our own no-progress time-out) -> TIMEOUT;
// errno values the table does not name -> IO_ERROR.
DeviceFailure failure_of_errno(int error);

// What the system says an errno value means, as a row shows it:
// ECONNREFUSED -> "Connection refused", ENODEV -> "No such device".
std::string errno_reason(int error);

}  // namespace kveltar::device

// The system calls behind a device's writes, so that the joining writer can
// be tested without a device.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>

#include "device/device_status.h"
#include "device/printer_device.h"
#include "device/wait_answer.h"

namespace kveltar::device {

class DevicePort {
 public:
  virtual ~DevicePort() = default;
  // write(2) or send(2) on the non-blocking descriptor: the bytes taken, or -1 with errno.
  virtual ssize_t write_some(const char* bytes, std::size_t size) = 0;
  // poll(2) for POLLOUT up to the time-out.
  virtual WaitAnswer wait_writable(std::chrono::milliseconds timeout) = 0;
  virtual DeviceStatus status() = 0;
  // The failure an errno of a write stands for (ETIMEDOUT: no progress in time).
  virtual DeviceFailure failure_of(int error) = 0;
};

}  // namespace kveltar::device

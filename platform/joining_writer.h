// Bytes to a non-blocking printer device that may still be busy with its last
// write: what the device cannot take at once is held and joins the next
// write. On the USB printer driver every write is one USB transfer with a
// round trip that costs the same whatever its size, so the bytes a statement
// forms while a transfer is in flight go out together in the next one.
//
// Example: the device takes "line 1" (a transfer starts), refuses the line
// end (busy), refuses "line 2": once the transfer is done, "\r\nline 2" is
// the next write. The bytes stay in order and none is dropped; a failure
// leaves the bytes taken before it with the device and sends none after.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/printer_device.h"

namespace kveltar::platform {

// How often the printer's status is looked at while the device takes nothing.
inline constexpr std::chrono::milliseconds STATUS_INTERVAL{1'500};
// The most bytes held before the program waits for the device: one usblp
// transfer's most, far more than a print statement.
inline constexpr std::size_t HOLD_LIMIT = 8'192;

// The system calls behind a device's writes, so that the joining can be
// tested without one.
class DevicePort {
 public:
  virtual ~DevicePort() = default;
  // write(2) on the non-blocking descriptor: the bytes taken, or -1 with errno.
  virtual ssize_t write_some(const char* bytes, std::size_t size) = 0;
  // poll(2) for POLLOUT up to the time-out; true when the device says it can
  // take bytes (or has an error to report).
  virtual bool wait_writable(std::chrono::milliseconds timeout) = 0;
  // True when the printer's status says it is out of paper; false when it
  // says otherwise or the driver cannot tell.
  virtual bool out_of_paper() = 0;
  // The failure an errno of a write stands for (ETIMEDOUT: no progress in time).
  virtual DeviceFailure failure_of(int error) = 0;
};

class JoiningWriter {
 public:
  JoiningWriter(DevicePort& port, std::chrono::milliseconds no_progress_timeout,
                std::chrono::milliseconds status_interval = STATUS_INTERVAL);

  // Hands the bytes over: written at once as far as the device takes them,
  // the rest held to join the next write. Waits for the device only while
  // more than HOLD_LIMIT bytes are held.
  std::optional<DeviceFailure> write(std::string_view bytes);
  // Returns once the device has taken every byte handed over.
  std::optional<DeviceFailure> flush();
  // Bytes handed over that the device has not taken yet.
  std::size_t held() const { return held_.size(); }

 private:
  // Writes held bytes while the device takes them without waiting.
  std::optional<DeviceFailure> write_held();
  // Waits until the device takes some held bytes: up to the no-progress
  // time-out, looking at the status every status interval.
  std::optional<DeviceFailure> wait_and_write();
  // Remembers a failure: the held bytes are never sent.
  std::optional<DeviceFailure> fail(DeviceFailure failure);

  DevicePort& port_;
  std::chrono::milliseconds no_progress_timeout_;
  std::chrono::milliseconds status_interval_;
  std::string held_;
  std::optional<DeviceFailure> failure_;
};

}  // namespace kveltar::platform

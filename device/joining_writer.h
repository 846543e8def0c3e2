// The one way bytes go to a printer device: non-blocking writes to a device
// that may still be busy with its last one. What the device cannot take at
// once is held and joins the next write. On the USB printer driver every
// write is one USB transfer with a round trip that costs the same whatever
// its size, so the bytes a statement forms while a transfer is in flight go
// out together in the next one.
//
// Example: the device takes "line 1" (a transfer starts), refuses the line
// end (busy), refuses "line 2": once the transfer is done, "\r\nline 2" is
// the next write. The bytes stay in order and none is dropped; a failure
// leaves the bytes taken before it with the device and sends none after.
//
// What one write, and one round of writes, hands a device is bounded (see
// device_pace.h), so that a printer that keeps printing, however slowly,
// shows progress well within the no-progress time-out: a write it takes, or
// its queue growing shorter where the driver tells (TIOCOUTQ, SIOCOUTQ). A
// socket's queue always tells, so its writes have no rounds (Pacing).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "device/device_pace.h"
#include "device/no_progress_watch.h"
#include "device/printer_device.h"

namespace kveltar::device {

// How often the printer's status is looked at while the device takes nothing.
inline constexpr std::chrono::milliseconds STATUS_INTERVAL{1'500};
// The most bytes held before the program waits for the device: one usblp
// transfer's most, far more than a print statement.
inline constexpr std::size_t HOLD_LIMIT = 8'192;
// The most bytes one write hands a device: what a printer of 50 characters
// a second prints in 20 s, so that even a write taken whole into a printer
// whose memory has just filled is gone within the time-out.
inline constexpr std::size_t WRITE_LIMIT = 1'024;

// What a look at a device's writability found.
enum class WaitAnswer {
  WRITABLE,     // it can take bytes, or has an error to report
  NOT_YET,      // the look's time ran out
  INTERRUPTED,  // a signal ended the look (the program was stopped and continued, say)
};

// What the printer's status says, looked at while the device takes nothing.
struct DeviceStatus {
  bool out_of_paper = false;
  // The bytes the driver holds that the printer has not taken yet, where it
  // tells (a terminal line's output queue, a socket's unacknowledged bytes).
  std::optional<std::size_t> queued;
};

// The system calls behind a device's writes, so that the writer can be
// tested without one.
class DevicePort : public MonotonicClock {
 public:
  // write(2) or send(2) on the non-blocking descriptor: the bytes taken, or -1 with errno.
  virtual ssize_t write_some(const char* bytes, std::size_t size) = 0;
  // poll(2) for POLLOUT up to the time-out.
  virtual WaitAnswer wait_writable(std::chrono::milliseconds timeout) = 0;
  virtual DeviceStatus status() = 0;
  // The failure an errno of a write stands for (ETIMEDOUT: no progress in time).
  virtual DeviceFailure failure_of(int error) = 0;
};

// poll(2) for POLLOUT on the descriptor up to the time-out.
WaitAnswer poll_writable(int fd, std::chrono::milliseconds timeout);

// Whether the writer bounds its rounds of writes by the device's pace.
enum class Pacing {
  ROUNDS,       // a device that may show no progress while it works (see device_pace.h)
  QUEUE_SHOWN,  // a socket, whose queue shows the printer's progress: WRITE_LIMIT alone
};

class JoiningWriter {
 public:
  JoiningWriter(DevicePort& port, std::chrono::milliseconds no_progress_timeout,
                std::chrono::milliseconds status_interval = STATUS_INTERVAL,
                Pacing pacing = Pacing::ROUNDS);

  // Hands the bytes over: written at once as far as the device and its pace
  // take them, the rest held to join the next write. Waits for the device
  // only while more than HOLD_LIMIT bytes are held.
  std::optional<DeviceFailure> write(std::string_view bytes);
  // Returns once the device has taken every byte handed over.
  std::optional<DeviceFailure> flush();
  // Bytes handed over that the device has not taken yet.
  std::size_t held() const { return held_.size(); }

 private:
  // The most bytes to hand the device now, never more than WRITE_LIMIT: by
  // rounds, its pace's (0 while it is given the rest of its round).
  std::size_t offer_limit() const;
  // Writes bytes while the device and its pace take them; the count taken,
  // or nothing after a failure (remembered, the held bytes dropped).
  std::optional<std::size_t> offer(std::string_view bytes);
  // Offers the held bytes; nothing, or the failure.
  std::optional<DeviceFailure> write_held();
  // Waits until the device takes some held bytes: up to the no-progress
  // time-out, looking at the status every status interval.
  std::optional<DeviceFailure> wait_and_write();
  // Remembers a failure: the held bytes are never sent.
  std::optional<DeviceFailure> fail(DeviceFailure failure);

  DevicePort& port_;
  std::chrono::milliseconds no_progress_timeout_;
  std::chrono::milliseconds status_interval_;
  Pacing pacing_;
  DevicePace pace_{HOLD_LIMIT, port_};
  std::string held_;
  std::optional<DeviceFailure> failure_;
};

}  // namespace kveltar::device

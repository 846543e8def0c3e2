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

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "device/device_pace.h"
#include "device/device_port.h"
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

struct DeviceProbe;

// Whether the writer bounds its rounds of writes by the device's pace.
enum class Pacing {
  ROUNDS,       // a device that may show no progress while it works (see device_pace.h)
  QUEUE_SHOWN,  // a socket, whose queue shows the printer's progress: WRITE_LIMIT alone
};

class JoiningWriter {
 public:
  // The waits and pauses are timed on the clock.
  JoiningWriter(DevicePort& port, MonotonicClock& clock,
                std::chrono::milliseconds no_progress_timeout,
                std::chrono::milliseconds status_interval = STATUS_INTERVAL,
                Pacing pacing = Pacing::ROUNDS);

  // Hands the bytes over: written at once as far as the device and its pace
  // take them, the rest held to join the next write. Waits for the device
  // only while more than HOLD_LIMIT bytes are held.
  std::optional<DeviceFailure> write(std::string_view bytes);
  // Returns once the device has taken every byte handed over.
  std::optional<DeviceFailure> flush();

 private:
  friend struct DeviceProbe;  // tests read the bytes held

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
  MonotonicClock& clock_;
  std::chrono::milliseconds no_progress_timeout_;
  std::chrono::milliseconds status_interval_;
  Pacing pacing_;
  DevicePace pace_{HOLD_LIMIT, clock_};
  std::string held_;
  std::optional<DeviceFailure> failure_;
};

}  // namespace kveltar::device

// A printer reached through a non-blocking descriptor (a character device, a
// socket): its bytes go through the joining writer, and the bytes queued
// toward the printer are watched, a watch that every hand-over starts
// afresh. Each write, flush and drain opens the same way, here.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

#include "device/device_port.h"
#include "device/joining_writer.h"
#include "device/no_progress_watch.h"
#include "device/printer_device.h"
#include "device/queue_watch.h"

namespace kveltar::device {

class DescriptorPrinterDevice : public PrinterDevice, protected DevicePort {
 public:
  std::optional<DeviceFailure> write_bytes(std::string_view bytes) final;
  std::optional<DeviceFailure> flush() final;
  // First what is still held, then drain_queue().
  std::optional<DeviceFailure> drain() final;

 protected:
  // The writer's waits and the queue watch are timed on the clock; the
  // writer's rounds as the device's queue asks (see Pacing).
  DescriptorPrinterDevice(std::chrono::milliseconds no_progress_timeout, MonotonicClock& clock,
                          Pacing pacing = Pacing::ROUNDS)
      : no_progress_timeout_(no_progress_timeout),
        clock_(clock),
        writer_(*this, clock_, no_progress_timeout_, STATUS_INTERVAL, pacing) {}

  // Waits until the printer has taken every byte the writer handed the device.
  virtual std::optional<DeviceFailure> drain_queue() = 0;

  std::chrono::milliseconds no_progress_timeout_;
  MonotonicClock& clock_;
  int fd_ = -1;
  JoiningWriter writer_;
  QueueWatch queue_watch_{no_progress_timeout_, clock_};
};

}  // namespace kveltar::device

// A printer reached through a non-blocking descriptor (a character device, a
// socket): its bytes go through the joining writer, and the bytes queued
// toward the printer are watched, a watch that every hand-over starts
// afresh. Each write, flush and drain opens the same way, here.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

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
  // "NAME: REASON" after any failure: the printer's name as LPT1 gave it
  // and what the system or the printer said.
  std::string failure_row() const final { return failure_row_; }

 protected:
  // `shown_name` is the printer's name for the failure row; the writer's
  // waits and the queue watch are timed on the clock; the writer's rounds
  // as the device's queue asks (see Pacing).
  DescriptorPrinterDevice(std::string shown_name, std::chrono::milliseconds no_progress_timeout,
                          MonotonicClock& clock, Pacing pacing = Pacing::ROUNDS)
      : shown_name_(std::move(shown_name)),
        no_progress_timeout_(no_progress_timeout),
        clock_(clock),
        writer_(*this, clock_, no_progress_timeout_, STATUS_INTERVAL, pacing) {}

  // Waits until the printer has taken every byte the writer handed the device.
  virtual std::optional<DeviceFailure> drain_queue() = 0;

  // Notes the failure's row with the reason.
  DeviceFailure failed(DeviceFailure failure, std::string_view reason);
  // The reason of a write or a wait that took nothing for the no-progress time-out.
  std::string no_progress_reason() const;

  std::string shown_name_;
  std::chrono::milliseconds no_progress_timeout_;
  MonotonicClock& clock_;
  int fd_ = -1;
  JoiningWriter writer_;
  QueueWatch queue_watch_{no_progress_timeout_, clock_};

 private:
  // A failure of a write or a wait whose reason was not noted gets the
  // reason its kind says.
  std::optional<DeviceFailure> noted(std::optional<DeviceFailure> failure);

  std::string failure_row_;
};

}  // namespace kveltar::device

// An in-memory printer for tests: records every byte it takes and fails on demand.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "device/printer_device.h"

namespace kveltar::device {

class FakePrinterDevice final : public PrinterDevice {
 public:
  std::optional<DeviceFailure> open() override;
  std::optional<DeviceFailure> drain() override;
  // Counts the look; fails from the chosen one on.
  std::optional<DeviceFailure> watch() override;
  // Counts the call; fails when asked to.
  std::optional<DeviceFailure> confirm_stop() override;
  // Records the write, then takes its bytes up to the one chosen to fail.
  std::optional<DeviceFailure> write_bytes(std::string_view bytes) override;
  // Counts the call; a holding device takes what it holds.
  std::optional<DeviceFailure> flush() override;
  void close() override;
  std::string failure_row() const override { return failure_row_; }

  // Makes the device hold every byte written until the next flush() or
  // drain(), as a device busy with a transfer does: bytes() shows only bytes
  // taken.
  void hold_until_flush() { holding_ = true; }

  // Makes every open() fail with the failure.
  void fail_open(DeviceFailure failure) { open_failure_ = failure; }
  // Makes the nth byte written from now on (1 = the next) fail with the
  // failure; that byte and the rest of its write are not taken, and later
  // writes succeed again.
  void fail_write(int nth, DeviceFailure failure);
  // The row the device gives with its failures.
  void set_failure_row(std::string row) { failure_row_ = std::move(row); }
  // Makes every drain() fail with the failure.
  void fail_drain(DeviceFailure failure) { drain_failure_ = failure; }
  // Makes the nth watch() from now on (1 = the next) and every one after it
  // fail with the failure.
  void fail_watch(int nth, DeviceFailure failure);
  // Makes every confirm_stop() fail with the failure.
  void fail_confirm_stop(DeviceFailure failure) { confirm_stop_failure_ = failure; }

  // Every byte taken, in order.
  const std::string& bytes() const { return bytes_; }
  // The bytes of every write_bytes() call, in order.
  const std::vector<std::string>& writes() const { return writes_; }
  int flush_count() const { return flush_count_; }
  int open_count() const { return open_count_; }
  int close_count() const { return close_count_; }
  int drain_count() const { return drain_count_; }
  int watch_count() const { return watch_count_; }
  int confirm_stop_count() const { return confirm_stop_count_; }
  // How many bytes had been taken at the last drain() (-1: none yet).
  int bytes_at_drain() const { return bytes_at_drain_; }
  // Writes made while the device was not open (a caller's fault).
  int writes_while_closed() const { return writes_while_closed_; }

 private:
  // Takes one byte, unless it is the one chosen to fail.
  std::optional<DeviceFailure> take_byte(char byte);

  std::optional<DeviceFailure> open_failure_;
  std::optional<DeviceFailure> write_failure_;
  std::optional<DeviceFailure> drain_failure_;
  std::string failure_row_;
  std::optional<DeviceFailure> watch_failure_;
  int watches_until_failure_ = 0;
  std::optional<DeviceFailure> confirm_stop_failure_;
  int writes_until_failure_ = 0;
  bool open_ = false;
  std::string bytes_;
  bool holding_ = false;
  std::string held_;
  std::vector<std::string> writes_;
  int flush_count_ = 0;
  int open_count_ = 0;
  int close_count_ = 0;
  int drain_count_ = 0;
  int watch_count_ = 0;
  int confirm_stop_count_ = 0;
  int bytes_at_drain_ = -1;
  int writes_while_closed_ = 0;
};

}  // namespace kveltar::device

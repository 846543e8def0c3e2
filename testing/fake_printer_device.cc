// An in-memory printer device for tests that records what it takes.
#include "testing/fake_printer_device.h"

namespace kveltar::device {

// Counts the open and fails it when asked to.
std::optional<DeviceFailure> FakePrinterDevice::open() {
  ++open_count_;
  if (open_failure_) return open_failure_;
  open_ = true;
  return std::nullopt;
}

std::optional<DeviceFailure> FakePrinterDevice::take_byte(char byte) {
  if (!open_) ++writes_while_closed_;
  if (write_failure_ && --writes_until_failure_ == 0) {
    const DeviceFailure failure = *write_failure_;
    write_failure_.reset();
    return failure;
  }
  (holding_ ? held_ : bytes_).push_back(byte);
  return std::nullopt;
}

// Records the write and takes its bytes up to a failure.
std::optional<DeviceFailure> FakePrinterDevice::write_bytes(std::string_view bytes) {
  writes_.emplace_back(bytes);
  for (const char byte : bytes) {
    if (const auto failure = take_byte(byte)) return failure;
  }
  return std::nullopt;
}

// Takes what is held.
std::optional<DeviceFailure> FakePrinterDevice::flush() {
  ++flush_count_;
  bytes_ += held_;
  held_.clear();
  return std::nullopt;
}

// Takes what is held, counts the wait and notes how far the bytes had come;
// fails when asked to.
std::optional<DeviceFailure> FakePrinterDevice::drain() {
  ++drain_count_;
  bytes_ += held_;
  held_.clear();
  bytes_at_drain_ = static_cast<int>(bytes_.size());
  return drain_failure_;
}

std::optional<DeviceFailure> FakePrinterDevice::watch() {
  ++watch_count_;
  if (!watch_failure_ || --watches_until_failure_ > 0) return std::nullopt;
  return watch_failure_;
}

std::optional<DeviceFailure> FakePrinterDevice::confirm_stop() {
  ++confirm_stop_count_;
  return confirm_stop_failure_;
}

// Arms the failure of the nth look from now.
void FakePrinterDevice::fail_watch(int nth, DeviceFailure failure) {
  watch_failure_ = failure;
  watches_until_failure_ = nth;
}

// Counts the release.
void FakePrinterDevice::close() {
  ++close_count_;
  open_ = false;
}

// Arms the failure of the nth write from now.
void FakePrinterDevice::fail_write(int nth, DeviceFailure failure) {
  write_failure_ = failure;
  writes_until_failure_ = nth;
}

}  // namespace kveltar::device

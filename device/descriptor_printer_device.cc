// The writes, flushes and drains of a printer behind a descriptor, and the row of its failure.
#include "device/descriptor_printer_device.h"

#include "device/printer_row.h"

namespace kveltar::device {
namespace {

// What a failure says when nothing more particular was noted.
struct FailureReason {
  DeviceFailure failure;
  std::string_view reason;
};

constexpr FailureReason FAILURE_REASONS[] = {
    {DeviceFailure::UNAVAILABLE, "No such device"},
    {DeviceFailure::OUT_OF_PAPER, "The printer reports paper out"},
    {DeviceFailure::FAULT, "The printer reports a fault"},
    {DeviceFailure::IO_ERROR, "Input/output error"},
};

}  // namespace

std::optional<DeviceFailure> DescriptorPrinterDevice::write_bytes(std::string_view bytes) {
  if (fd_ < 0) return DeviceFailure::UNAVAILABLE;
  queue_watch_.forget();
  failure_row_.clear();
  return noted(writer_.write(bytes));
}

std::optional<DeviceFailure> DescriptorPrinterDevice::flush() {
  if (fd_ < 0) return DeviceFailure::UNAVAILABLE;
  queue_watch_.forget();
  failure_row_.clear();
  return noted(writer_.flush());
}

std::optional<DeviceFailure> DescriptorPrinterDevice::drain() {
  if (fd_ < 0) return std::nullopt;
  queue_watch_.forget();
  failure_row_.clear();
  if (const auto failure = writer_.flush()) return noted(failure);
  return noted(drain_queue());
}

DeviceFailure DescriptorPrinterDevice::failed(DeviceFailure failure, std::string_view reason) {
  failure_row_ = printer_failure_row(shown_name_, reason);
  return failure;
}

std::string DescriptorPrinterDevice::no_progress_reason() const {
  return "The printer took no byte for " + std::to_string(no_progress_timeout_.count() / 1000) +
         " s";
}

std::optional<DeviceFailure> DescriptorPrinterDevice::noted(std::optional<DeviceFailure> failure) {
  if (!failure || !failure_row_.empty()) return failure;
  if (*failure == DeviceFailure::TIMEOUT) return failed(*failure, no_progress_reason());
  for (const FailureReason& entry : FAILURE_REASONS) {
    if (entry.failure == *failure) return failed(*failure, entry.reason);
  }
  return failure;
}

}  // namespace kveltar::device

// The writes, flushes and drains of a printer behind a descriptor.
#include "device/descriptor_printer_device.h"

namespace kveltar::device {

std::optional<DeviceFailure> DescriptorPrinterDevice::write_bytes(std::string_view bytes) {
  if (fd_ < 0) return DeviceFailure::UNAVAILABLE;
  queue_watch_.forget();
  return writer_.write(bytes);
}

std::optional<DeviceFailure> DescriptorPrinterDevice::flush() {
  if (fd_ < 0) return DeviceFailure::UNAVAILABLE;
  queue_watch_.forget();
  return writer_.flush();
}

std::optional<DeviceFailure> DescriptorPrinterDevice::drain() {
  if (fd_ < 0) return std::nullopt;
  queue_watch_.forget();
  if (const auto failure = writer_.flush()) return failure;
  return drain_queue();
}

}  // namespace kveltar::device

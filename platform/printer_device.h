// The printer device the printer channel writes to.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kveltar::platform {

// Why a device operation failed, in the printer's own terms.
enum class DeviceFailure {
  UNAVAILABLE,   // cannot be opened, not a printer, unplugged
  TIMEOUT,       // off line, or no byte taken for too long
  OUT_OF_PAPER,
  FAULT,         // the device reports a write fault, or the peer hung up
  IO_ERROR,      // any other failure
};

class PrinterDevice {
 public:
  virtual ~PrinterDevice() = default;
  // Opens the device for writing; called once, before the first byte.
  virtual std::optional<DeviceFailure> open() = 0;
  // Writes one byte; returns when the device has taken it.
  virtual std::optional<DeviceFailure> write_byte(std::uint8_t byte) = 0;
  // Hands a run of bytes over, in order. A device may hold those it cannot
  // take yet, while it is busy, to join its next write; flush() waits for them.
  virtual std::optional<DeviceFailure> write_bytes(std::string_view bytes) {
    for (const char byte : bytes) {
      if (const auto failure = write_byte(static_cast<std::uint8_t>(byte))) return failure;
    }
    return std::nullopt;
  }
  // Returns once the device has taken every byte handed over.
  virtual std::optional<DeviceFailure> flush() { return std::nullopt; }
  // Waits until the printer has really taken every byte written: first the
  // bytes the device still holds, then wherever the system can tell (a
  // line's output queue, a socket's unacknowledged bytes, a USB transfer in
  // flight), with the same no-progress time-out as a write. Nothing to wait
  // for on a device that is not open.
  virtual std::optional<DeviceFailure> drain() = 0;
  // Releases the device at program end without waiting for it: what is
  // still queued stays with the system, so drain() first.
  virtual void close() = 0;
};

}  // namespace kveltar::platform

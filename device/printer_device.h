// The printer device the printer channel writes to.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace kveltar::device {

// How long a printer may take no byte at all before it counts as not ready.
// A slow printer that keeps taking bytes never reaches it, and time the
// program spends stopped by job control does not count.
inline constexpr std::chrono::milliseconds NO_PROGRESS_TIMEOUT{30'000};

// Why a device operation failed, in the printer's own terms.
enum class DeviceFailure {
  UNAVAILABLE,  // cannot be opened, not a printer, unplugged
  TIMEOUT,      // off line, or no byte taken for too long
  OUT_OF_PAPER,
  FAULT,     // the device reports a write fault, or the peer hung up
  IO_ERROR,  // any other failure
};

class PrinterDevice {
 public:
  virtual ~PrinterDevice() = default;
  // Opens the device for writing; called once, before the first byte.
  virtual std::optional<DeviceFailure> open() = 0;
  // Hands a print statement's bytes over, in order, in one write where the
  // device takes them. A device holds those it cannot take yet, while it is
  // busy, to join its next write; flush() waits for them.
  virtual std::optional<DeviceFailure> write_bytes(std::string_view bytes) = 0;
  // Returns once the device has taken every byte handed over.
  virtual std::optional<DeviceFailure> flush() = 0;
  // Waits until the printer has really taken every byte written: first the
  // bytes the device still holds, then wherever the system can tell (a
  // line's output queue, a socket's unacknowledged bytes, a USB transfer in
  // flight), with the same no-progress time-out as a write. Nothing to wait
  // for on a device that is not open.
  virtual std::optional<DeviceFailure> drain() = 0;
  // Looks at the printer without waiting, while the program waits for the
  // operator (the text printing, the horn): a failure the printer reports
  // or the system sees now (a connection reset or hung up, a USB or parallel
  // printer's error status, a serial line hung up, a print job aborted), or
  // a time-out once the bytes still queued toward it have not moved for the
  // no-progress time-out. Nothing while it is well or not open.
  virtual std::optional<DeviceFailure> watch() = 0;
  // Called once right after the operator's key has stopped the clock (the
  // reading is taken: the time spent here is in no figure): a failure of a
  // printer that its system says cannot print, so that no figures are given
  // for text that was never printed. Nothing on a device that cannot tell.
  virtual std::optional<DeviceFailure> confirm_stop() { return std::nullopt; }
  // Tells a device that prints named jobs which printer is under test (the
  // model typed), for the jobs' names; any other device ignores it.
  virtual void name_jobs(std::string_view /*printer_model*/) {}
  // A row for the operator saying what failed, after a failure whose
  // message alone does not tell (which queue is unknown, which reason the
  // printer gave); empty when there is nothing to add.
  virtual std::string failure_row() const { return {}; }
  // Releases the device at program end without waiting for it: what is
  // still queued stays with the system, so drain() first.
  virtual void close() = 0;
};

}  // namespace kveltar::device

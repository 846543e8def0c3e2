// A printer reached through a character device: a parallel or USB printer
// port, a serial line, or a pseudo-terminal standing in for a printer.
#pragma once

#include <termios.h>

#include <chrono>
#include <optional>
#include <string>

#include "platform/printer_device.h"
#include "platform/timed_byte_write.h"

namespace kveltar::platform {

// What the printer port's status byte (LPGETSTATUS) says went wrong, if anything:
// out of paper, off line (-> TIMEOUT), or the error line set (-> FAULT).
std::optional<DeviceFailure> failure_of_printer_status(int status);

class CharacterPrinterDevice final : public PrinterDevice {
 public:
  explicit CharacterPrinterDevice(std::string path,
                                  std::chrono::milliseconds no_progress_timeout = NO_PROGRESS_TIMEOUT);
  ~CharacterPrinterDevice() override;
  CharacterPrinterDevice(const CharacterPrinterDevice&) = delete;
  CharacterPrinterDevice& operator=(const CharacterPrinterDevice&) = delete;

  // Opens the path write-only; it must be a character device. A terminal is
  // switched to raw mode, a printer port to report errors instead of waiting.
  std::optional<DeviceFailure> open() override;
  std::optional<DeviceFailure> write_byte(std::uint8_t byte) override;
  // A terminal line: until its output queue is empty (TIOCOUTQ) and, where
  // the line tells, its transmitter too; a pseudo-terminal has no queue and
  // says so at once. Any other device: until poll(2) says writable, which a
  // USB printer does only once its last transfer is complete.
  std::optional<DeviceFailure> drain() override;
  // Gives a terminal its settings back and closes the device. What a
  // terminal line's output queue still holds is dropped, so that the close
  // does not wait for a stalled line.
  void close() override;

 private:
  // The driver behind the path, which decides how failures are told apart.
  enum class Driver { TERMINAL, PRINTER_PORT, OTHER };

  // Sets the driver up after a successful open; false when it cannot be.
  bool prepare_driver();
  // The failure an errno of a write stands for on this driver.
  DeviceFailure failure_of(int error) const;

  std::string path_;
  std::chrono::milliseconds no_progress_timeout_;
  int fd_ = -1;
  Driver driver_ = Driver::OTHER;
  std::optional<termios> saved_settings_;
};

}  // namespace kveltar::platform

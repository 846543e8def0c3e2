// A printer reached through a character device: a parallel or USB printer
// port, a serial line, or a pseudo-terminal standing in for a printer.
#pragma once

#include <termios.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "device/descriptor_printer_device.h"
#include "device/printer_device.h"

namespace kveltar::device {

// What the printer port's status byte (LPGETSTATUS) says went wrong, if anything:
// out of paper, off line (-> TIMEOUT), or the error line set (-> FAULT).
std::optional<DeviceFailure> failure_of_printer_status(int status);

// Why the device at the path cannot be opened, for the row: the system's
// reason for the errno, and for a device the user may not write to, the
// group that may: "Permission denied: add yourself to the group lp".
std::string open_failure_reason(const std::string& path, int error);

// What one write may hand a device that is no terminal (the USB printer
// driver usblp, which answers as a printer port does; lp, where it costs
// nothing): one byte short of a whole number of 64-byte packets. usblp
// sends a write as one USB transfer without a closing empty packet, so a transfer of whole packets
// (64 at full speed, 512 at high speed, 1024 at super speed) does not end for a printer that ends a
// transfer at a short packet, as the kernel's own printer gadget does: it
// keeps those bytes from its reader until the next write comes.
std::size_t usb_transfer_size(std::size_t size);

// Writes do not wait for a device still busy with the last one: the bytes it
// refuses join the next write (JoiningWriter), and flush() waits for them.
class CharacterPrinterDevice final : public DescriptorPrinterDevice {
 public:
  explicit CharacterPrinterDevice(
      std::string path, std::chrono::milliseconds no_progress_timeout = NO_PROGRESS_TIMEOUT);
  // `shown_name` names the device in the failure row: the default path
  // with what LPT1 left unsaid, say.
  CharacterPrinterDevice(std::string path, std::string shown_name,
                         std::chrono::milliseconds no_progress_timeout = NO_PROGRESS_TIMEOUT);
  ~CharacterPrinterDevice() override;
  CharacterPrinterDevice(const CharacterPrinterDevice&) = delete;
  CharacterPrinterDevice& operator=(const CharacterPrinterDevice&) = delete;

  // Opens the path write-only; it must be a character device. A terminal is
  // switched to raw mode, a printer port to report errors instead of waiting.
  // A refusal's row names the system's reason (and, for a device the user
  // may not write to, the group to join).
  std::optional<DeviceFailure> open() override;
  // A line hung up is a FAULT, an unplugged printer port UNAVAILABLE, paper
  // out (where the port tells) OUT_OF_PAPER at once; a terminal line's
  // output queue, or a printer port's transfer in flight, that has not moved
  // for the no-progress time-out a TIMEOUT. A pseudo-terminal reports no
  // queue: only its hang-up is seen.
  std::optional<DeviceFailure> watch() override;
  // Hands over what is still held (unless a write failed), gives a terminal
  // its settings back and closes the device. What a terminal line's output
  // queue still holds is dropped, so that the close does not wait for a
  // stalled line.
  void close() override;

 private:
  // What drain() waits for once nothing is held: a terminal line, until its output queue
  // is empty (TIOCOUTQ) and, where the line tells, its transmitter too; a
  // pseudo-terminal has no queue and says so at once. Any other device:
  // until poll(2) says writable, which a USB printer does only once its last
  // transfer is complete.
  std::optional<DeviceFailure> drain_queue() override;
  // The driver behind the path, which decides how failures are told apart.
  enum class Driver { TERMINAL, PRINTER_PORT, OTHER };

  // Sets the driver up after a successful open; false when it cannot be.
  bool prepare_driver();
  // The device's system calls, for the joining writer.
  ssize_t write_some(const char* bytes, std::size_t size) override;
  WaitAnswer wait_writable(std::chrono::milliseconds timeout) override;
  // Paper out where the printer port tells; a terminal line's output queue.
  DeviceStatus status() override;
  bool out_of_paper();
  // What the printer port's status tells at once: paper out, or the errno
  // of a port that no longer answers (unplugged).
  std::optional<DeviceFailure> printer_port_failure();
  // The bytes on their way to the printer that watch() looks at: a terminal
  // line's output queue; 1 while a printer port's last transfer is in
  // flight (poll found it not writable), else 0. Or the errno of the look.
  int queued_toward_printer(short poll_events, std::size_t& queued);
  // The failure an errno of a write stands for on this driver.
  DeviceFailure failure_of(int error) override;

  std::string path_;
  Driver driver_ = Driver::OTHER;
  std::optional<termios> saved_settings_;
};

}  // namespace kveltar::device

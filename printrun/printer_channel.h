// The one path by which the program writes to the printer: print
// statements (text items, number items, formatted output, line ends) turned
// into the byte stream. A statement's bytes go to the device in one write at
// its line end (or at flush() for one without); flush() also waits until the
// device has taken them all.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/fatal_error.h"

#include "device/printer_device.h"

namespace kveltar {

// The width that never breaks a line.
inline constexpr int UNLIMITED_WIDTH = 255;

class PrinterChannel {
 public:
  explicit PrinterChannel(device::PrinterDevice& device);

  // Width 1..255 (255 = unlimited); sends nothing and opens nothing.
  // Out of range ends with "Illegal function call".
  void set_width(int width);
  // One text item: the item check, then the bytes.
  void print_item(std::string_view bytes);
  // The plain number text plus one space, as one item: 1 -> " 1 ".
  void print_number(float value);
  // Formatted output: the bytes without the item check.
  void print_formatted(std::string_view bytes);
  // A line end: always 13, 10 on the wire; the column is 0 after it.
  void end_line();
  // Writes a statement that has no line end and returns once the device has
  // taken every byte sent: called before the program turns to the operator,
  // so nothing is left waiting in the program or the device.
  void flush();
  // Waits until the printer has taken every byte sent so far, as flush()
  // and then wherever the system can tell; a printer that stops taking them
  // ends the program with "Device timeout", one that hangs up with "Device
  // fault", as a write would. Nothing to wait for before the first byte.
  void drain();
  // Looks at the printer without waiting while the program waits for the
  // operator: a printer that has failed meanwhile (hung up, reset, out of
  // paper, its queue standing still for the time-out) ends the program
  // with the failure's message. Nothing before the first byte.
  void watch();
  // Asks the printer, once the operator's key has stopped the clock,
  // whether its system says it cannot print: such a printer ends the
  // program with the failure's message, as in watch(), and no figures
  // follow. Nothing before the first byte.
  void confirm_stop();
  // For the program end, which is ending already: writes what is left of
  // the statement, waits as drain() does and releases the device. Returns
  // the error that failed, if any. After a printer failure it does not
  // write or wait: the printer has said what is wrong, and waiting again
  // would hold the end for another time-out.
  std::optional<ErrorCode> release();

  // Names the jobs of a printer that prints jobs after the model typed.
  void name_jobs(std::string_view printer_model) { device_.name_jobs(printer_model); }
  // The device's row saying what failed, after a failure of the printer
  // that ended the program or its release; empty otherwise.
  const std::string& failure_row() const { return failure_row_; }

  int width() const { return width_; }
  int column() const { return column_; }

 private:
  // Sending one byte: open on first use, column, output, added LF, width break.
  void send(std::uint8_t byte);
  // True when the bytes can be taken whole: all printable, no width break.
  bool fits_unbroken(std::string_view bytes) const;
  // Writes the statement's bytes to the device.
  void hand_over();
  // The width break after a byte that reached the width.
  void break_line();
  // Ends the program with the message of a device failure, if there is one.
  void end_on_failure(std::optional<device::DeviceFailure> failure, CodeLocation where);

  device::PrinterDevice& device_;
  bool open_ = false;
  bool failed_ = false;
  int width_ = 80;
  std::uint8_t column_ = 0;
  bool after_carriage_return_ = false;
  bool in_line_end_ = false;
  std::string outgoing_;  // the bytes of the statement being sent
  std::string failure_row_;
};

}  // namespace kveltar

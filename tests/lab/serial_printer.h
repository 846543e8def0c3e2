// The lab's serial printers: the line the program writes to, set up with
// stty as a user would, and the printer at its far end (lab_printer take),
// in the guest on a USB serial gadget's terminal or, for the UART, on the
// host on its FIFOs.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "testing/child_process.h"
#include "tests/e2e/processes.h"
#include "tests/lab/guest.h"

namespace lab {

using namespace std::chrono_literals;

struct SerialLine {
  const char* name;          // for the tests' names
  const char* device;        // the program's LPT1
  const char* printer_side;  // the gadget's terminal; nullptr: the UART's far end on the host
  const char* udc;           // the gadget's UDC file (to unplug it); nullptr for the UART
  const char* needs;         // what the line needs in the guest, named when it is missing
  // Whether the driver stops sending at the printer's XOFF (with ixon): the
  // UART's does; cdc-acm has no way to stop and sends on, the printer's USB
  // side pacing the line instead.
  bool stops_at_xoff;
  // Whether stty can set the line's speed: the generic usb-serial driver
  // keeps its own (its gadget's side paces the line).
  bool takes_speed = true;
};

inline constexpr SerialLine UART_LINE{
    "Uart", UART_PRINTER, nullptr, nullptr, "the 8250 driver and a third UART", true};
inline constexpr SerialLine ACM_LINE{"CdcAcm",
                                     ACM_PRINTER,
                                     ACM_PRINTER_SIDE,
                                     ACM_GADGET_UDC,
                                     "the modules cdc-acm, u_serial and usb_f_acm",
                                     false};
inline constexpr SerialLine USB_SERIAL_LINE{"UsbSerial",
                                            USB_SERIAL_PRINTER,
                                            USB_SERIAL_PRINTER_SIDE,
                                            USB_SERIAL_GADGET_UDC,
                                            "the modules usbserial, u_serial and usb_f_serial",
                                            false,
                                            false};

// What a user sets on a serial printer's line before the run: its speed and
// software flow control (the printer's XOFF stops the writer).
inline constexpr char LINE_SETTINGS[] = "9600 ixon -ixoff -crtscts";

// Fails the test, naming the line and what it needs, when the guest lacks
// the line's device; else sets the line up with stty (LINE_SETTINGS).
void prepare_line(Guest& guest, const SerialLine& line);

// The printer at the line's far end. Each start() takes afresh.
class SerialPrinter {
 public:
  SerialPrinter(Guest& guest, const SerialLine& line);
  ~SerialPrinter();
  SerialPrinter(const SerialPrinter&) = delete;
  SerialPrinter& operator=(const SerialPrinter&) = delete;

  // Starts lab_printer take on the line's far end with the options (rate,
  // memory, flow, actions); with a log, each read is logged.
  void start(const std::string& options = "", bool logged = false);
  // Sends SIGUSR1: a stopped printer goes on.
  void resume();
  // The bytes taken so far.
  std::size_t taken();
  // Waits until at least count bytes are taken; false after the time-out.
  bool wait_for(std::size_t count, std::chrono::milliseconds timeout = 60s);
  // Waits until what was taken ends with the report (see ends_with_report);
  // false after the time-out.
  bool wait_for_report_end(std::chrono::milliseconds timeout = 60s);
  // Expects exactly the bytes to have been taken.
  void expect_taken(const std::string& expected);
  // Expects the bytes taken to begin with these.
  void expect_first(const std::string& bytes);
  // Expects the bytes taken to begin the whole; their number.
  std::size_t expect_taken_begins(const std::string& whole);
  // The longest time between two reads (seconds) in the log, and the bytes
  // taken when it began.
  std::pair<double, std::size_t> longest_gap();

 private:
  bool on_host() const { return line_.printer_side == nullptr; }
  // The MD5 digest of the bytes taken, or of their first bytes.
  std::string taken_md5(std::size_t first);
  // Stops a printer on the host.
  void stop_host_printer();

  Guest& guest_;
  const SerialLine& line_;
  e2e::ScratchDir dir_;
  std::unique_ptr<kveltar::ChildProcess> host_printer_;
};

}  // namespace lab

// The printer lab's guest: a virtual machine with Debian's kernel and its own
// printer drivers (lp on an emulated parallel port, usblp on a USB printer
// gadget, serial printers on a UART, a CDC ACM line and a USB-serial adapter),
// booted in QEMU inside an 80x25 tmux pane. The guest's first serial line is
// the pane, so the program in the guest draws on a real terminal the tests
// read as the end-to-end tests do; the second is a command line for the
// tests (a shell without prompts or echo); the third is a serial printer's,
// whose far end is on the host.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "tests/e2e/harness.h"

namespace lab {

using namespace std::chrono_literals;

// Where the guest's kernel and initramfs are; set once by the lab's main.
void set_guest_images(const std::filesystem::path& folder);

// The printer's side of the USB printer, in the guest.
inline constexpr char GADGET_UDC[] = "/sys/kernel/config/usb_gadget/lab/UDC";
inline constexpr char GADGET_FUNCTION[] = "/sys/kernel/config/usb_gadget/lab/functions/printer.lp";
inline constexpr char GADGET_CONFIGURATION[] = "/sys/kernel/config/usb_gadget/lab/configs/c.1";
inline constexpr char USB_PRINTER[] = "/dev/usb/lp0";
inline constexpr char PARALLEL_PRINTER[] = "/dev/lp0";
// The serial printers: the guest's third UART; a CDC ACM line (cdc-acm) whose
// printer is an ACM gadget function, /dev/ttyGS0; a USB-serial adapter (the
// usb-serial core's generic driver) whose printer is a generic serial gadget
// function, /dev/ttyGS1. Each gadget has a dummy host controller of its own.
inline constexpr char UART_PRINTER[] = "/dev/ttyS2";
inline constexpr char ACM_PRINTER[] = "/dev/ttyACM0";
inline constexpr char ACM_PRINTER_SIDE[] = "/dev/ttyGS0";
inline constexpr char ACM_GADGET_UDC[] = "/sys/kernel/config/usb_gadget/acm/UDC";
inline constexpr char USB_SERIAL_PRINTER[] = "/dev/ttyUSB0";
inline constexpr char USB_SERIAL_PRINTER_SIDE[] = "/dev/ttyGS1";
inline constexpr char USB_SERIAL_GADGET_UDC[] = "/sys/kernel/config/usb_gadget/gser/UDC";
// Where the printer's side writes what it takes.
inline constexpr char TAKEN_FILE[] = "/tmp/taken";

// Where the emulated parallel port's bytes go on the host: a file, or a
// pipe (a FIFO) that a test reads as the printer, at its pace. QEMU writes
// the port's bytes one by one and, while the pipe is full, waits with the
// guest's processor stopped, as a port whose printer is busy stops its writer.
enum class ParallelOutput { FILE, PIPE };

// The smallest pipe Linux makes: one page, the pacing printer's memory.
inline constexpr int PARALLEL_PIPE_BYTES = 4096;

// The UART's far end on the host: QEMU writes what the guest sends into the
// FIFO uart.out (one page, as the parallel port's pipe) and holds the UART's
// transmitter full while it is full; what is written into the FIFO uart.in
// (XON, XOFF) the guest receives.
struct UartEnds {
  std::filesystem::path output;
  std::filesystem::path input;
};

class Guest {
 public:
  // Boots the guest and waits until it is ready for commands; a test that
  // finds booted() false has failed already, with QEMU's own words.
  explicit Guest(ParallelOutput parallel = ParallelOutput::FILE);
  ~Guest();
  Guest(const Guest&) = delete;
  Guest& operator=(const Guest&) = delete;

  bool booted() const { return control_ >= 0; }
  // Runs a shell command line in the guest; its output. A non-zero status
  // or no answer within the time-out fails the test.
  std::string run(const std::string& command, std::chrono::milliseconds timeout = 60s);
  // The bytes of a file in the guest. The serial line carries some 6 KB a
  // second: for large files compare digests (file_md5) first.
  std::string read_file(const std::string& path);
  // The size of a file in the guest (0 when there is none).
  std::size_t file_size(const std::string& path);
  // The MD5 digest of a file in the guest, or of its first bytes, in hex.
  std::string file_md5(const std::string& path, std::optional<std::size_t> first = std::nullopt);
  // True when a file in the guest ends with the report (see ends_with_report):
  // of its bells and form feeds, the last two are a bell and a form feed,
  // and the form feed is its last byte.
  bool report_ended(const std::string& path);

  // Starts the printer's side of the USB printer: lab_printer take with its
  // options (rate, actions; device= for a serial gadget), writing to TAKEN_FILE.
  void start_usb_printer(const std::string& options = "");
  // The modules the guest could not load (empty when it has every one).
  std::string missing_modules();
  // Sends SIGUSR1 to the printer's side: a stopped printer goes on.
  void resume_usb_printer();
  // Waits until the printer's side has taken at least count bytes; false
  // after the time-out.
  bool wait_for_usb_printer(std::size_t count, std::chrono::milliseconds timeout = 60s);
  // What the emulated parallel port has put out so far (a file on the host).
  std::string parallel_printer_bytes() const;
  // The read end of the parallel port's pipe (non-blocking), or -1 with a file.
  int parallel_pipe() const { return parallel_pipe_; }
  const UartEnds& uart() const { return uart_; }

  // Starts kveltar on the screen line, in folder, with the environment (in a UTF-8 locale, as
  // with_utf8_locale); under the command before it, if one is given (strace for the bench).
  void start_program(const std::string& folder, const std::map<std::string, std::string>& env,
                     const std::string& wrapper = "");
  // The program's exit status, or -1 when it has not ended within the time-out.
  int wait_for_exit(std::chrono::milliseconds timeout);
  // Presses a key until the program ends; its exit status.
  int answer_exit_prompt(std::chrono::milliseconds timeout = 20s);

  e2e::Terminal& screen() { return screen_; }

 private:
  // Sends a line to the guest's shell.
  void send_line(const std::string& line);
  // Reads the command line until text has come; false after the time-out.
  bool read_until(const std::string& text, std::chrono::milliseconds timeout);
  // Reads the command line until done() holds; false after the time-out.
  bool read_until(const std::function<bool()>& done, std::chrono::milliseconds timeout);

  e2e::ScratchDir dir_;
  e2e::Terminal screen_;
  int control_ = -1;
  int parallel_pipe_ = -1;
  UartEnds uart_;
  // Holds the UART's output FIFO open, at its size, for the guest's life.
  int uart_output_held_ = -1;
  std::string received_;
  int commands_ = 0;
};

}  // namespace lab

// A printer on a character device (parallel, USB, serial line), non-blocking, with its status.
#include "device/character_printer_device_linux.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/lp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "device/kept_line_modes.h"
#include "device/line_close.h"
#include "device/poll_writable.h"
#include "device/printer_errno.h"
#include "device/queue_drain.h"
#include "device/wait_hook.h"

namespace kveltar::device {
namespace {

// The bytes a terminal line still holds: its output queue, or 1 while a
// serial port's transmitter is still sending the last of them. 0 or the errno.
int line_output_queue(int fd, int& queued) {
  if (ioctl(fd, TIOCOUTQ, &queued) != 0) return errno;
  int line_status = 0;
  // Only serial ports answer; for any other line the queue is the answer.
  if (queued == 0 && ioctl(fd, TIOCSERGETLSR, &line_status) == 0 &&
      (line_status & TIOCSER_TEMT) == 0) {
    queued = 1;
  }
  return 0;
}

// What the printer port's status says, for the row.
std::string_view printer_status_reason(DeviceFailure failure) {
  switch (failure) {
    case DeviceFailure::OUT_OF_PAPER:
      return "The printer reports paper out";
    case DeviceFailure::TIMEOUT:
      return "The printer is off line";
    default:
      return "The printer reports an error";
  }
}

constexpr std::string_view HUNG_UP_REASON = "The line hung up";

}  // namespace

std::string open_failure_reason(const std::string& path, int error) {
  std::string reason = errno_reason(error);
  struct stat status {};
  if ((error != EACCES && error != EPERM) || stat(path.c_str(), &status) != 0 ||
      status.st_gid == 0) {
    return reason;
  }
  if (const group* owner = getgrgid(status.st_gid); owner != nullptr) {
    reason += std::string(": add yourself to the group ") + owner->gr_name;
  }
  return reason;
}

std::optional<DeviceFailure> failure_of_printer_status(int status) {
  // Checked in the order the printer port driver checks them itself.
  if ((status & LP_POUTPA) != 0) return DeviceFailure::OUT_OF_PAPER;
  if ((status & LP_PSELECD) == 0) return DeviceFailure::TIMEOUT;
  if ((status & LP_PERRORP) == 0) return DeviceFailure::FAULT;  // the line is active low
  return std::nullopt;
}

std::size_t usb_transfer_size(std::size_t size) {
  constexpr std::size_t SMALLEST_WHOLE_PACKETS = 64;
  return size > 1 && size % SMALLEST_WHOLE_PACKETS == 0 ? size - 1 : size;
}

CharacterPrinterDevice::CharacterPrinterDevice(std::string path,
                                               std::chrono::milliseconds no_progress_timeout)
    : CharacterPrinterDevice(path, path, no_progress_timeout) {}

CharacterPrinterDevice::CharacterPrinterDevice(std::string path, std::string shown_name,
                                               std::chrono::milliseconds no_progress_timeout)
    : DescriptorPrinterDevice(std::move(shown_name), no_progress_timeout, waiting_clock()),
      path_(std::move(path)) {}

CharacterPrinterDevice::~CharacterPrinterDevice() { close(); }

std::optional<DeviceFailure> CharacterPrinterDevice::open() {
  fd_ = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd_ < 0) return failed(DeviceFailure::UNAVAILABLE, open_failure_reason(path_, errno));
  struct stat status {};
  std::string refusal;
  if (fstat(fd_, &status) != 0) {
    refusal = errno_reason(errno);
  } else if (!S_ISCHR(status.st_mode)) {
    refusal = "Not a character device";
  } else if (!prepare_driver()) {
    refusal = errno_reason(errno);
  }
  if (refusal.empty()) return std::nullopt;
  close();
  return failed(DeviceFailure::UNAVAILABLE, refusal);
}

// The device's open is inside the timed run, so a terminal's modes are read
// once: the read is also what tells a terminal from a printer port.
bool CharacterPrinterDevice::prepare_driver() {
  termios settings{};
  if (tcgetattr(fd_, &settings) == 0) {
    // Raw mode: no newline translation, 8 bits. The line's flow control
    // stays as it was set up for the printer: a serial printer that sends
    // XOFF while it cannot take more must stop the writer, or its bytes are
    // lost.
    saved_settings_ = settings;
    const tcflag_t flow_control = settings.c_iflag & (IXON | IXANY | IXOFF);
    cfmakeraw(&settings);
    settings.c_iflag |= flow_control;
    keep_line_modes(fd_, *saved_settings_, settings);
    driver_ = Driver::TERMINAL;
    return tcsetattr(fd_, TCSANOW, &settings) == 0;
  }
  // Only the printer port drivers know LPABORT: with it, paper out and off
  // line come back as errors instead of the driver waiting for ever.
  driver_ = ioctl(fd_, LPABORT, 1) == 0 ? Driver::PRINTER_PORT : Driver::OTHER;
  return true;
}

ssize_t CharacterPrinterDevice::write_some(const char* bytes, std::size_t size) {
  return ::write(fd_, bytes, driver_ == Driver::TERMINAL ? size : usb_transfer_size(size));
}

WaitAnswer CharacterPrinterDevice::wait_writable(std::chrono::milliseconds timeout) {
  return poll_writable(fd_, timeout);
}

DeviceStatus CharacterPrinterDevice::status() {
  DeviceStatus status{out_of_paper(), std::nullopt};
  int queued = 0;
  if (driver_ == Driver::TERMINAL && line_output_queue(fd_, queued) == 0) {
    status.queued = static_cast<std::size_t>(queued);
  }
  return status;
}

bool CharacterPrinterDevice::out_of_paper() {
  int status = 0;
  return driver_ == Driver::PRINTER_PORT && ioctl(fd_, LPGETSTATUS, &status) == 0 &&
         failure_of_printer_status(status) == DeviceFailure::OUT_OF_PAPER;
}

std::optional<DeviceFailure> CharacterPrinterDevice::printer_port_failure() {
  int status = 0;
  if (ioctl(fd_, LPGETSTATUS, &status) != 0) {
    return failed(failure_of_errno(errno), errno_reason(errno));
  }
  if (failure_of_printer_status(status) == DeviceFailure::OUT_OF_PAPER) {
    return failed(DeviceFailure::OUT_OF_PAPER, printer_status_reason(DeviceFailure::OUT_OF_PAPER));
  }
  return std::nullopt;
}

int CharacterPrinterDevice::queued_toward_printer(short poll_events, std::size_t& queued) {
  if (driver_ != Driver::TERMINAL) {
    queued = (poll_events & POLLOUT) != 0 ? 0 : 1;
    return 0;
  }
  int line_queue = 0;
  if (const int error = line_output_queue(fd_, line_queue); error != 0) return error;
  queued = static_cast<std::size_t>(line_queue);
  return 0;
}

DeviceFailure CharacterPrinterDevice::failure_of(int error) {
  // No progress in time: paper out was looked for while waiting; a printer
  // that is off line, in error or simply stopped has timed out (the USB
  // printer driver reports none of these on a non-blocking write).
  if (error == ETIMEDOUT) {
    if (!out_of_paper()) return failed(DeviceFailure::TIMEOUT, no_progress_reason());
    return failed(DeviceFailure::OUT_OF_PAPER, printer_status_reason(DeviceFailure::OUT_OF_PAPER));
  }
  if (driver_ == Driver::PRINTER_PORT) {
    int status = 0;
    if (ioctl(fd_, LPGETSTATUS, &status) == 0) {
      if (const auto reported = failure_of_printer_status(status)) {
        return failed(*reported, printer_status_reason(*reported));
      }
    }
  }
  // A terminal line answers EIO once the other end has hung up.
  if (driver_ == Driver::TERMINAL && error == EIO) {
    return failed(DeviceFailure::FAULT, HUNG_UP_REASON);
  }
  return failed(failure_of_errno(error), errno_reason(error));
}

std::optional<DeviceFailure> CharacterPrinterDevice::drain_queue() {
  const int error =
      driver_ == Driver::TERMINAL
          ? wait_until_queue_empty([this](int& queued) { return line_output_queue(fd_, queued); },
                                   no_progress_timeout_)
          : wait_until_writable(fd_, no_progress_timeout_);
  if (error == 0) return std::nullopt;
  return failure_of(error);
}

// Of the printer port's status only paper out is a failure at once, as in a
// write's wait: off line or in error is one only once a transfer has not
// moved for the time-out (the kernel's USB printer gadget, for one, does not
// report itself selected).
std::optional<DeviceFailure> CharacterPrinterDevice::watch() {
  if (fd_ < 0) return std::nullopt;
  pollfd look{fd_, POLLOUT, 0};
  if (poll(&look, 1, 0) < 0) return std::nullopt;  // interrupted: the next look tells
  if ((look.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
    if (driver_ == Driver::TERMINAL) return failed(DeviceFailure::FAULT, HUNG_UP_REASON);
    return failed(DeviceFailure::UNAVAILABLE, errno_reason(ENODEV));  // unplugged
  }
  if (driver_ == Driver::PRINTER_PORT) {
    if (const auto failure = printer_port_failure()) return failure;
  }
  std::size_t queued = 0;
  if (const int error = queued_toward_printer(look.revents, queued); error != 0) {
    return failure_of(error);
  }
  if (queue_watch_.stalled(queued)) return failure_of(ETIMEDOUT);
  return std::nullopt;
}

void CharacterPrinterDevice::close() {
  if (fd_ < 0) return;
  // Hands over what is still held unless a write failed. TCSANOW, and the
  // queue dropped: waiting for the output to drain could hang on a stopped
  // line; drain() has waited as long as the printer made progress. Only a
  // queue the line reports is dropped: a pseudo-terminal reports none, and a
  // flush would take back what its reader has not read yet.
  writer_.flush();
  if (saved_settings_) {
    int queued = 0;
    if (ioctl(fd_, TIOCOUTQ, &queued) == 0 && queued > 0) tcflush(fd_, TCOFLUSH);
    tcsetattr(fd_, TCSANOW, &*saved_settings_);
    forget_line_modes(fd_);
    close_line(fd_);
  } else {
    ::close(fd_);
  }
  fd_ = -1;
  saved_settings_.reset();
  driver_ = Driver::OTHER;
}

}  // namespace kveltar::device

// The printer channel: print statements with width, column and line framing to the device.
#include "printrun/printer_channel.h"

#include <algorithm>
#include <string>

#include "base/control_codes.h"
#include "base/fatal_error.h"
#include "base/number_format.h"
#include "base/program_end.h"

namespace kveltar {
namespace {

using device::DeviceFailure;

// Failure points of the printer channel.
constexpr CodeLocation DEVICE_OPEN_FAILED{SEGMENT_PRINTRUN, 0x0001};
constexpr CodeLocation DEVICE_WRITE_FAILED{SEGMENT_PRINTRUN, 0x0002};
constexpr CodeLocation WIDTH_OUT_OF_RANGE{SEGMENT_PRINTRUN, 0x0003};
constexpr CodeLocation DEVICE_DRAIN_FAILED{SEGMENT_PRINTRUN, 0x0004};
constexpr CodeLocation DEVICE_WATCH_FAILED{SEGMENT_PRINTRUN, 0x0005};

constexpr int MIN_WIDTH = 1;

// The message each kind of device failure ends the program with.
struct FailureMessage {
  DeviceFailure failure;
  ErrorCode code;
};

constexpr FailureMessage FAILURE_MESSAGES[] = {
    {DeviceFailure::UNAVAILABLE, ErrorCode::DEVICE_UNAVAILABLE},
    {DeviceFailure::TIMEOUT, ErrorCode::DEVICE_TIMEOUT},
    {DeviceFailure::OUT_OF_PAPER, ErrorCode::OUT_OF_PAPER},
    {DeviceFailure::FAULT, ErrorCode::DEVICE_FAULT},
    {DeviceFailure::IO_ERROR, ErrorCode::DEVICE_IO_ERROR},
};

// The error a device failure ends the program with.
ErrorCode error_of(DeviceFailure failure) {
  for (const FailureMessage& entry : FAILURE_MESSAGES) {
    if (entry.failure == failure) return entry.code;
  }
  return ErrorCode::DEVICE_IO_ERROR;
}

}  // namespace

PrinterChannel::PrinterChannel(device::PrinterDevice& device) : device_(device) {}

// Sets the characters per line; the column and the device stay as they are.
void PrinterChannel::set_width(int width) {
  if (width < MIN_WIDTH || width > UNLIMITED_WIDTH) {
    raise_fatal_error(ErrorCode::ILLEGAL_FUNCTION_CALL, WIDTH_OUT_OF_RANGE);
  }
  width_ = width;
}

// A line end first when a limited line has begun and the item would run past
// its width: at width 80 and column 31 a 60-byte item starts a new line.
void PrinterChannel::print_item(std::string_view bytes) {
  const bool runs_past = width_ != UNLIMITED_WIDTH && column_ != 0 &&
                         column_ + bytes.size() > static_cast<std::size_t>(width_);
  if (runs_past) end_line();
  print_formatted(bytes);
}

// The number's plain text and its trailing space go out as one item.
void PrinterChannel::print_number(float value) { print_item(number_text(value) + ' '); }

// Every byte as it is, with no item check; they go out with the statement.
// A run of printable bytes that reaches no width break is taken whole, with
// the very bytes and column that byte by byte would give.
void PrinterChannel::print_formatted(std::string_view bytes) {
  if (open_ && !bytes.empty() && fits_unbroken(bytes)) {
    outgoing_.append(bytes);
    column_ = static_cast<std::uint8_t>(column_ + bytes.size());  // wraps as ++ does
    after_carriage_return_ = false;
    return;
  }
  for (const char byte : bytes) send(static_cast<std::uint8_t>(byte));
}

// Only printable bytes (no CR, LF or backspace to act on) that leave the
// column short of a limited width. The lowest byte is found with no early
// exit, so that the loop runs many bytes a step.
bool PrinterChannel::fits_unbroken(std::string_view bytes) const {
  std::uint8_t lowest = UINT8_MAX;
  for (const char byte : bytes) lowest = std::min(lowest, static_cast<std::uint8_t>(byte));
  return lowest >= FIRST_PRINTABLE &&
         (width_ == UNLIMITED_WIDTH || column_ + bytes.size() < static_cast<std::size_t>(width_));
}

// CR (which brings its own LF) and then an LF that is dropped because it
// follows a CR: always exactly 13, 10 on the wire.
void PrinterChannel::end_line() {
  in_line_end_ = true;
  send(CARRIAGE_RETURN);
  send(LINE_FEED);
  in_line_end_ = false;
  hand_over();
}

// The statement so far, then the device's wait; nothing to wait for before
// the device is open.
void PrinterChannel::flush() {
  hand_over();
  if (open_) end_on_failure(device_.flush(), DEVICE_WRITE_FAILED);
}

// An empty statement writes nothing.
void PrinterChannel::hand_over() {
  if (outgoing_.empty()) return;
  const std::optional<device::DeviceFailure> failure = device_.write_bytes(outgoing_);
  outgoing_.clear();
  end_on_failure(failure, DEVICE_WRITE_FAILED);
}

// The statement so far, then the device's whole wait.
void PrinterChannel::drain() {
  hand_over();
  if (open_) end_on_failure(device_.drain(), DEVICE_DRAIN_FAILED);
}

// A look only: the statement being built stays where it is.
void PrinterChannel::watch() {
  if (open_) end_on_failure(device_.watch(), DEVICE_WATCH_FAILED);
}

// The last look of the wait for the key, so the watch's failure point.
void PrinterChannel::confirm_stop() {
  if (open_) end_on_failure(device_.confirm_stop(), DEVICE_WATCH_FAILED);
}

// The rest of the statement and the wait unless the printer has failed
// already, then the device let go.
std::optional<ErrorCode> PrinterChannel::release() {
  std::optional<DeviceFailure> failure;
  if (open_ && !failed_ && !outgoing_.empty()) failure = device_.write_bytes(outgoing_);
  outgoing_.clear();
  if (open_ && !failed_ && !failure) failure = device_.drain();
  failed_ = failed_ || failure.has_value();
  device_.close();
  if (!failure) return std::nullopt;
  failure_row_ = device_.failure_row();
  return error_of(*failure);
}

// Notes the failure, so that the program end does not wait for the printer
// again, and ends the program with its message.
void PrinterChannel::end_on_failure(std::optional<DeviceFailure> failure, CodeLocation where) {
  if (!failure) return;
  failed_ = true;
  failure_row_ = device_.failure_row();
  raise_fatal_error(error_of(*failure), where, failure_row_);
}

// Processes one byte: opens the device on first use, keeps the column, puts
// the byte out (unless it is a line end's LF right after a CR), adds an LF to
// a CR and breaks the line when a limited width is reached.
inline void PrinterChannel::send(std::uint8_t byte) {
  if (!open_) {
    end_on_failure(device_.open(), DEVICE_OPEN_FAILED);
    open_ = true;
  }
  if (byte >= FIRST_PRINTABLE) {
    ++column_;  // wraps from 255 to 0
  } else if (byte == CARRIAGE_RETURN) {
    column_ = 0;
  } else if (byte == BACKSPACE && column_ > 0) {
    --column_;
  }
  const bool dropped = byte == LINE_FEED && in_line_end_ && after_carriage_return_;
  if (!dropped) outgoing_.push_back(static_cast<char>(byte));
  after_carriage_return_ = byte == CARRIAGE_RETURN;
  if (byte == CARRIAGE_RETURN) outgoing_.push_back(static_cast<char>(LINE_FEED));
  if (byte >= FIRST_PRINTABLE && width_ != UNLIMITED_WIDTH && column_ >= width_) break_line();
}

// The width break: a carriage return, sent as any other byte (13, then 10).
void PrinterChannel::break_line() { send(CARRIAGE_RETURN); }

}  // namespace kveltar

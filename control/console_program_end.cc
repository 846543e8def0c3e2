// The real program end: the fatal layout, the break notice, the exit prompt and the exit.
#include "control/console_program_end.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "console/console.h"
#include "platform/write_all.h"
#include "printrun/printer_channel.h"

namespace kveltar {
namespace {

// The short pause before the exit prompt empties the keyboard buffer.
constexpr std::chrono::milliseconds EXIT_PROMPT_PAUSE{250};

constexpr std::string_view LINE_BREAK = "\r\n";

// The printer had not taken every byte when the program ended.
constexpr CodeLocation PRINTER_NOT_DONE_AT_END{SEGMENT_CONTROL, 0x0301};

}  // namespace

EndStreams probe_end_streams() {
  return {::isatty(STDIN_FILENO) == 1, ::isatty(STDOUT_FILENO) == 1};
}

ConsoleProgramEnd::ConsoleProgramEnd(Console& console, PrinterChannel& printer, EndStreams streams,
                                     std::function<void()> restore_terminal,
                                     std::function<void(int)> leave_process)
    : console_(console),
      printer_(printer),
      streams_(streams),
      restore_terminal_(std::move(restore_terminal)),
      leave_process_(std::move(leave_process)) {}

void ConsoleProgramEnd::fatal(ErrorCode code, CodeLocation where, std::string_view detail) {
  // A failure while ending (the printer failing to close, say) must not
  // start the end again.
  if (ending_) common_end(false, EXIT_FATAL);
  ending_ = true;
  write_fatal_rows(code, where);
  write_detail_row(detail);
  // The printer's row is the detail when its failure ends the program; a
  // printer that failed before another failure adds its row after that one's.
  if (printer_.failure_row() != detail) write_detail_row(printer_.failure_row());
  common_end(true, EXIT_FATAL);
}

void ConsoleProgramEnd::break_out() {
  if (ending_) common_end(false, EXIT_BREAK);
  ending_ = true;
  console_.flush_keys();
  write_out("*Break*");
  common_end(true, EXIT_BREAK);
}

void ConsoleProgramEnd::normal() {
  ending_ = true;
  common_end(false, EXIT_NORMAL);
}

void ConsoleProgramEnd::write_out(std::string_view text) {
  if (streams_.output_is_console) {
    console_.teletype_write(text);
  } else {
    platform::write_all(STDOUT_FILENO, text);
  }
}

void ConsoleProgramEnd::write_fatal_rows(ErrorCode code, CodeLocation where) {
  write_out(LINE_BREAK);
  write_out(fatal_error_row(code, where));
  write_out(LINE_BREAK);
}

void ConsoleProgramEnd::write_detail_row(std::string_view row) {
  if (row.empty()) return;
  write_out(LINE_BREAK);
  write_out(row);
  write_out(LINE_BREAK);
}

void ConsoleProgramEnd::common_end(bool flagged, int status) {
  if (const std::optional<ErrorCode> undelivered = printer_.release()) {
    write_fatal_rows(*undelivered, PRINTER_NOT_DONE_AT_END);
    write_detail_row(printer_.failure_row());
    flagged = true;
    status = EXIT_FATAL;
  }
  if (flagged && streams_.input_is_console && streams_.output_is_console) {
    write_out(LINE_BREAK);
    write_out("Hit any key to return to system");
    std::this_thread::sleep_for(EXIT_PROMPT_PAUSE);
    console_.flush_keys();
    console_.read_key();
    write_out(LINE_BREAK);
  }
  restore_terminal_();
  leave_process_(status);
  std::_Exit(status);  // leave_process does not return; this keeps the promise if it did
}

}  // namespace kveltar

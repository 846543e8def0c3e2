// How the real program ends: the fatal layout, the break notice, the exit
// prompt, the devices released and the terminal given back.
#pragma once

#include <functional>
#include <string_view>

#include "base/program_end.h"

namespace kveltar {

class Console;
class PrinterChannel;

// Where the end texts go and whether the operator can be asked for a key.
struct EndStreams {
  bool input_is_console;   // standard input is the terminal
  bool output_is_console;  // standard output is the terminal
};

// The standard streams of this process, as the program end sees them.
EndStreams probe_end_streams();

class ConsoleProgramEnd final : public ProgramEnd {
 public:
  // restore_terminal gives the terminal back (modes, cursor, colours);
  // leave_process ends the process with an exit status.
  ConsoleProgramEnd(Console& console, PrinterChannel& printer, EndStreams streams,
                    std::function<void()> restore_terminal, std::function<void(int)> leave_process);

  [[noreturn]] void fatal(ErrorCode code, CodeLocation where, std::string_view detail) override;
  [[noreturn]] void break_out() override;
  [[noreturn]] void normal() override;

 private:
  // The end texts: through the screen as a teletype when standard output is
  // the terminal, else to standard output as they are.
  void write_out(std::string_view text);
  // The fatal layout: a line break, the message row, a line break.
  void write_fatal_rows(ErrorCode code, CodeLocation where);
  // A row saying what failed, after its message row; nothing for an empty one.
  void write_detail_row(std::string_view row);
  // Waits for the printer and releases it (a printer that has not taken
  // every byte is a failure of its own), asks for the exit key when
  // flagged, gives the terminal back, exits.
  [[noreturn]] void common_end(bool flagged, int status);

  Console& console_;
  PrinterChannel& printer_;
  EndStreams streams_;
  std::function<void()> restore_terminal_;
  std::function<void(int)> leave_process_;
  bool ending_ = false;
};

}  // namespace kveltar

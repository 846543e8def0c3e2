// The end of the program: the one interface every way out goes through, so
// that the real program and the tests can each decide what an end does.
#pragma once

#include <string_view>

#include "base/fatal_error.h"

namespace kveltar {

// Exit statuses: a failure must not look like success to whatever ran us.
inline constexpr int EXIT_NORMAL = 0;
inline constexpr int EXIT_FATAL = 1;
inline constexpr int EXIT_NO_TERMINAL = 2;  // nothing to draw on; the program never started
inline constexpr int EXIT_USAGE = 2;        // an argument the program does not take
inline constexpr int EXIT_BREAK = 130;

// What actually happens at the end of the program. The real program
// installs one that writes the fatal layout and exits; tests install one
// that throws, so that every failure point can be checked in-process.
class ProgramEnd {
 public:
  virtual ~ProgramEnd() = default;
  // detail is the row under the message saying what failed, or empty.
  [[noreturn]] virtual void fatal(ErrorCode code, CodeLocation where, std::string_view detail) = 0;
  [[noreturn]] virtual void break_out() = 0;
  [[noreturn]] virtual void normal() = 0;
};

// Installs the program end in effect; returns the one it replaces.
ProgramEnd* install_program_end(ProgramEnd* end);

// Ends the program through the fatal error path, with the row saying what
// failed under the message when there is one. Never returns.
[[noreturn]] void raise_fatal_error(ErrorCode code, CodeLocation where,
                                    std::string_view detail = {});

// Ends the program through the break path (Ctrl-C or Ctrl-Break during a
// line input). Never returns.
[[noreturn]] void raise_break();

// Ends the program normally. Never returns.
[[noreturn]] void end_program();

}  // namespace kveltar

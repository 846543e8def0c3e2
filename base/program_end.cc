// The program end in effect, and the three ways out through it: a fatal error, a break, a normal
// end.
#include "base/program_end.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace kveltar {
namespace {

ProgramEnd* installed_end = nullptr;

// The end in effect. Without one (a bug) it says on standard error what was
// ending, and stops hard.
ProgramEnd& installed_program_end(std::string_view ending) {
  if (installed_end == nullptr) {
    std::fprintf(stderr, "kveltar: program end without handler: %.*s\n",
                 static_cast<int>(ending.size()), ending.data());
    std::abort();
  }
  return *installed_end;
}

// An end that returned broke its promise; stop hard rather than run on.
[[noreturn]] void end_returned() { std::abort(); }

}  // namespace

ProgramEnd* install_program_end(ProgramEnd* end) {
  ProgramEnd* previous = installed_end;
  installed_end = end;
  return previous;
}

void raise_fatal_error(ErrorCode code, CodeLocation where, std::string_view detail) {
  installed_program_end(fatal_error_row(code, where)).fatal(code, where, detail);
  end_returned();
}

void raise_break() {
  installed_program_end("*Break*").break_out();
  end_returned();
}

void end_program() {
  installed_program_end("normal end").normal();
  end_returned();
}

}  // namespace kveltar

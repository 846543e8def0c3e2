// A program end that throws, so that tests can see a fatal error.
#include "testing/throwing_program_end.h"

namespace kveltar {

ThrowingProgramEnd::ThrowingProgramEnd() : previous_(install_program_end(this)) {}

ThrowingProgramEnd::~ThrowingProgramEnd() { install_program_end(previous_); }

void ThrowingProgramEnd::fatal(ErrorCode code, CodeLocation where, std::string_view detail) {
  throw ProgramEnded{ProgramEnded::Kind::FATAL, code, where, std::string(detail)};
}

void ThrowingProgramEnd::break_out() { throw ProgramEnded{ProgramEnded::Kind::BREAK}; }

void ThrowingProgramEnd::normal() { throw ProgramEnded{ProgramEnded::Kind::NORMAL}; }

}  // namespace kveltar

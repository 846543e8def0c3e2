// A program end for tests: every end becomes a thrown value, so that each
// failure point can be checked in-process.
#pragma once

#include <optional>
#include <string>

#include "base/program_end.h"

namespace kveltar {

// Thrown by ThrowingProgramEnd: what a test sees of a program end.
struct ProgramEnded {
  enum class Kind { FATAL, BREAK, NORMAL } kind;
  ErrorCode code{};
  CodeLocation where{};
  std::string detail{};  // the row under the message, if any
};

// Turns every program end into a thrown ProgramEnded while alive.
class ThrowingProgramEnd final : public ProgramEnd {
 public:
  ThrowingProgramEnd();
  ~ThrowingProgramEnd() override;
  ThrowingProgramEnd(const ThrowingProgramEnd&) = delete;
  ThrowingProgramEnd& operator=(const ThrowingProgramEnd&) = delete;

  [[noreturn]] void fatal(ErrorCode code, CodeLocation where, std::string_view detail) override;
  [[noreturn]] void break_out() override;
  [[noreturn]] void normal() override;

 private:
  ProgramEnd* previous_;
};

// Runs action with every program end turned into a value.
// Returns the end it reached, or nothing when it returned normally.
template <class Action>
std::optional<ProgramEnded> program_end_of(Action&& action) {
  ThrowingProgramEnd end;
  try {
    action();
  } catch (const ProgramEnded& ended) {
    return ended;
  }
  return std::nullopt;
}

}  // namespace kveltar

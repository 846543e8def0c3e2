// Fatal errors: the one way any failure anywhere ends the program.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kveltar {

// The number of a fatal failure; it selects the message.
enum class ErrorCode : std::uint8_t {
  ILLEGAL_FUNCTION_CALL = 5,
  OVERFLOW = 6,
  TOO_MANY_TEST_LINES = 9,
  DIVISION_BY_ZERO = 11,
  OUT_OF_STRING_SPACE = 14,
  DEVICE_TIMEOUT = 24,
  DEVICE_FAULT = 25,
  OUT_OF_PAPER = 27,
  FILE_NOT_FOUND = 53,
  DEVICE_IO_ERROR = 57,
  DEVICE_UNAVAILABLE = 68,
  PERMISSION_DENIED = 70,
  DISK_NOT_READY = 71,
  DISK_MEDIA_ERROR = 72,
  PATH_FILE_ACCESS_ERROR = 75,
  PATH_NOT_FOUND = 76,
};

// The message of an error number: error_message(53) -> "File not found";
// a number without one gives "Unprintable error".
std::string_view error_message(int code);

// A fixed failure point of the program, written as "SSSS:OOOO". Each
// subsystem owns one segment and numbers its own failure points in it.
struct CodeLocation {
  std::uint16_t segment;
  std::uint16_t offset;
};

inline constexpr std::uint16_t SEGMENT_CONTROL = 0x1000;
inline constexpr std::uint16_t SEGMENT_TESTDATA = 0x2000;
inline constexpr std::uint16_t SEGMENT_FEATURE = 0x3000;
inline constexpr std::uint16_t SEGMENT_PRINTRUN = 0x4000;
inline constexpr std::uint16_t SEGMENT_REPORT = 0x5000;

// "1000:002A" for {0x1000, 0x002A}.
std::string location_text(CodeLocation where);

// The row the fatal path writes: "File not found in module KVELTAR  at address 2000:0001".
std::string fatal_error_row(ErrorCode code, CodeLocation where);

// Ends the program through the fatal error path. Never returns.
[[noreturn]] void raise_fatal_error(ErrorCode code, CodeLocation where);

// Ends the program through the break path (Ctrl-C or Ctrl-Break during a
// line input). Never returns.
[[noreturn]] void raise_break();

// Ends the program normally. Never returns.
[[noreturn]] void end_program();

// What actually happens at the end of the program. The real program
// installs one that writes the fatal layout and exits; tests install one
// that throws, so that every failure point can be checked in-process.
class ProgramEnd {
 public:
  virtual ~ProgramEnd() = default;
  [[noreturn]] virtual void fatal(ErrorCode code, CodeLocation where) = 0;
  [[noreturn]] virtual void break_out() = 0;
  [[noreturn]] virtual void normal() = 0;
};

// Installs the program end in effect; returns the one it replaces.
ProgramEnd* install_program_end(ProgramEnd* end);

// Thrown by ThrowingProgramEnd: what a test sees of a program end.
struct ProgramEnded {
  enum class Kind { FATAL, BREAK, NORMAL } kind;
  ErrorCode code{};
  CodeLocation where{};
};

// For tests: turns every program end into a thrown ProgramEnded while alive.
class ThrowingProgramEnd final : public ProgramEnd {
 public:
  ThrowingProgramEnd();
  ~ThrowingProgramEnd() override;
  ThrowingProgramEnd(const ThrowingProgramEnd&) = delete;
  ThrowingProgramEnd& operator=(const ThrowingProgramEnd&) = delete;

  [[noreturn]] void fatal(ErrorCode code, CodeLocation where) override;
  [[noreturn]] void break_out() override;
  [[noreturn]] void normal() override;

 private:
  ProgramEnd* previous_;
};

}  // namespace kveltar

#include <optional>

namespace kveltar {

// For tests: runs action with every program end turned into a value.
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

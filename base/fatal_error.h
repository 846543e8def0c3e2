// Fatal errors: their numbers and messages, the failure points and the fatal row; the program
// ends on one through raise_fatal_error (base/program_end.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kveltar {

// The number of a fatal failure; it selects the message.
enum class ErrorCode : std::uint8_t {
#define ERROR_CODE(name, number, message) name = number,
#include "base/error_codes.def"
#undef ERROR_CODE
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
inline constexpr std::uint16_t SEGMENT_DATAFILE = 0x2000;
inline constexpr std::uint16_t SEGMENT_FEATURE = 0x3000;
inline constexpr std::uint16_t SEGMENT_PRINTRUN = 0x4000;
inline constexpr std::uint16_t SEGMENT_REPORT = 0x5000;

// "1000:002A" for {0x1000, 0x002A}.
std::string location_text(CodeLocation where);

// The row the fatal path writes: "File not found in module KVELTAR  at address 2000:0001".
std::string fatal_error_row(ErrorCode code, CodeLocation where);

}  // namespace kveltar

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
inline constexpr std::uint16_t SEGMENT_DATAFILE = 0x2000;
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

}  // namespace kveltar

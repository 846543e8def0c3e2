// The table of error codes and messages, and the texts of code locations and fatal rows.
#include "base/fatal_error.h"

#include <cstdio>

namespace kveltar {
namespace {

struct ErrorText {
  int code;
  std::string_view message;
};

constexpr ErrorText ERROR_TEXTS[] = {
    {5, "Illegal function call"},
    {6, "Overflow"},
    {9, "Test data file has more than 256 lines"},
    {11, "Division by zero"},
    {14, "Out of string space"},
    {24, "Device timeout"},
    {25, "Device fault"},
    {27, "Out of paper"},
    {53, "File not found"},
    {57, "Device I/O error"},
    {68, "Device unavailable"},
    {70, "Permission denied"},
    {71, "Disk not ready"},
    {72, "Disk-media error"},
    {75, "Path/File access error"},
    {76, "Path not found"},
};

}  // namespace

std::string_view error_message(int code) {
  for (const ErrorText& entry : ERROR_TEXTS) {
    if (entry.code == code) return entry.message;
  }
  return "Unprintable error";
}

std::string location_text(CodeLocation where) {
  char text[10];
  std::snprintf(text, sizeof text, "%04X:%04X", static_cast<unsigned>(where.segment),
                static_cast<unsigned>(where.offset));
  return text;
}

std::string fatal_error_row(ErrorCode code, CodeLocation where) {
  std::string row(error_message(static_cast<int>(code)));
  row += " in ";
  row += "module ";
  row += "KVELTAR ";
  row += " at address ";
  row += location_text(where);
  return row;
}

}  // namespace kveltar

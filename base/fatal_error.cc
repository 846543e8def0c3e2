// The table of error codes and messages, code locations, and raise_fatal_error.
#include "base/fatal_error.h"

#include <cstdio>
#include <cstdlib>

#include "base/program_end.h"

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

ProgramEnd* installed_end = nullptr;

// An end that returned broke its promise; stop hard rather than run on.
[[noreturn]] void end_returned() { std::abort(); }

// Without an installed end (a bug), say what happened and stop hard.
[[noreturn]] void no_program_end(std::string_view what) {
  std::fprintf(stderr, "kveltar: program end without handler: %.*s\n",
               static_cast<int>(what.size()), what.data());
  std::abort();
}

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

ProgramEnd* install_program_end(ProgramEnd* end) {
  ProgramEnd* previous = installed_end;
  installed_end = end;
  return previous;
}

void raise_fatal_error(ErrorCode code, CodeLocation where) {
  if (installed_end == nullptr) no_program_end(fatal_error_row(code, where));
  installed_end->fatal(code, where);
  end_returned();
}

void raise_break() {
  if (installed_end == nullptr) no_program_end("*Break*");
  installed_end->break_out();
  end_returned();
}

void end_program() {
  if (installed_end == nullptr) no_program_end("normal end");
  installed_end->normal();
  end_returned();
}

}  // namespace kveltar

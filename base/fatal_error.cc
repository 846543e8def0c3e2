// The messages of the error codes, and the texts of code locations and fatal rows.
#include "base/fatal_error.h"

#include <cstdio>

namespace kveltar {
namespace {

struct ErrorText {
  int code;
  std::string_view message;
};

constexpr ErrorText ERROR_TEXTS[] = {
#define ERROR_CODE(name, number, message) {number, message},
#include "base/error_codes.def"
#undef ERROR_CODE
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

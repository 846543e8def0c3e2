// The rows that say which printer failed and why.
#include "device/printer_row.h"

#include "base/printable_text.h"

namespace kveltar::device {
namespace {

constexpr std::string_view ELLIPSIS = "...";
// Of a long name, how much of its end is kept (the queue, the port).
constexpr std::size_t KEPT_NAME_END = 40;

}  // namespace

std::string shown_name(std::string_view name) {
  if (name.size() <= SHOWN_NAME_LIMIT) return printable_text(name, SHOWN_NAME_LIMIT);
  const std::size_t kept_start = SHOWN_NAME_LIMIT - KEPT_NAME_END - ELLIPSIS.size();
  return printable_text(name, kept_start) + std::string(ELLIPSIS) +
         printable_text(name.substr(name.size() - KEPT_NAME_END), KEPT_NAME_END);
}

std::string row_text(std::string_view row) { return printable_text(row, FAILURE_ROW_LIMIT); }

std::string printer_failure_row(std::string_view name, std::string_view reason) {
  return row_text(shown_name(name) + ": " + std::string(reason));
}

}  // namespace kveltar::device

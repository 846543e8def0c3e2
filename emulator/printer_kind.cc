// The printer kinds' names.
#include "emulator/printer_kind.h"

#include <array>
#include <utility>

namespace kveltar::emulator {
namespace {

constexpr std::array KIND_NAMES{
    std::pair{PrinterKind::LINE, std::string_view("line")},
    std::pair{PrinterKind::DOT_MATRIX, std::string_view("dot-matrix")},
    std::pair{PrinterKind::LASER, std::string_view("laser")},
};

}  // namespace

std::string_view kind_name(PrinterKind kind) {
  for (const auto& [known, name] : KIND_NAMES) {
    if (known == kind) return name;
  }
  return "";
}

std::optional<PrinterKind> kind_named(std::string_view name) {
  for (const auto& [kind, known] : KIND_NAMES) {
    if (known == name) return kind;
  }
  return std::nullopt;
}

}  // namespace kveltar::emulator

// The papers' names and fanfold lengths.
#include "emulator/paper_size.h"

namespace kveltar::emulator {

std::optional<PaperSize> paper_named(std::string_view name) {
  if (name == "letter") return PaperSize::LETTER;
  if (name == "a4") return PaperSize::A4;
  return std::nullopt;
}

double fanfold_length(PaperSize paper) { return paper == PaperSize::A4 ? 12 : 11; }

}  // namespace kveltar::emulator

// The paper a printer is loaded with, its names on the command line and
// its length as a continuous form.
#pragma once

#include <optional>
#include <string_view>

namespace kveltar::emulator {

// The paper a printer is loaded with: letter (8.5 x 11 in, and 11 in
// fanfold for the line and dot-matrix printers) or A4 (210 x 297 mm, and
// 12 in fanfold).
enum class PaperSize { LETTER, A4 };

// The name of a paper on the command line ("letter", "a4"), and the paper of a name.
std::optional<PaperSize> paper_named(std::string_view name);
// The length of a continuous form on the paper, in inches: 11 for letter, 12 for A4.
double fanfold_length(PaperSize paper);

}  // namespace kveltar::emulator

// Test-only (compiled into the unit tests, never into the emulator): the
// pages of printed bytes, their text, and a glyph as a failure shows it.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "emulator/page.h"
#include "emulator/printer_setup.h"

namespace kveltar::emulator {

// How a glyph shows in a test's failure: "x at 18,36 width 7.2 style 1".
std::ostream& operator<<(std::ostream& out, const Glyph& glyph);

// The text of a page: a line for each row of
// cells of the given height from the top edge, a character for each column
// of the given pitch from the left edge at `left` (the glyph of the last
// byte struck there), spaces where nothing was; trailing empty lines left out.
// Example: a glyph "x" at (left + 2 pitch, 1 row down) gives {"", "  x"}.
std::vector<std::string> page_text(const Page& page, double left, double pitch,
                                   double row_height = CELL_HEIGHT);

// The pages of the printed bytes on the given printer.
std::vector<Page> lay_out_pages(std::string_view printed, const PrinterSetup& setup = {});

}  // namespace kveltar::emulator

// The printed bytes laid out on pages, as a printer with a tractor feed lays
// them out: 66 lines a page, a new page at every form feed and after the
// 66th line; carriage return, line feed, backspace (overstrike) and tab stops
// every 8 columns obeyed; printer commands, the bell and other control codes
// not printed; bytes 128-255 printed as the printer's code page 437
// characters. A line runs to 132 columns (a page with a line longer than 80
// is printed condensed, see paper.h); the 133rd character starts a new line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kveltar::tools {

inline constexpr int PAGE_LINES = 66;
inline constexpr int NORMAL_COLUMNS = 80;
inline constexpr int WIDEST_COLUMNS = 132;

// One line of a page: what was struck in each column, in the order struck
// (several bytes where the head went back over it; empty where nothing was,
// spaces included, since they leave no mark).
struct PrintedLine {
  std::vector<std::string> columns;
  // The text of the line in UTF-8: the glyph of the last byte struck in each
  // column, spaces where nothing was struck, for tests and quick looks.
  std::string text() const;
  bool operator==(const PrintedLine&) const = default;
};

struct Page {
  std::vector<PrintedLine> lines = std::vector<PrintedLine>(PAGE_LINES);
};

// The UTF-8 glyph the printer prints for a struck byte: ASCII as it is,
// 128-255 as their code page 437 characters ("\x82" gives "é").
std::string_view glyph_of(char struck);

// The pages of the printed bytes. Every form feed ends a page (a blank one
// too); the last page counts when anything was printed or fed on it.
std::vector<Page> lay_out_pages(std::string_view printed);

}  // namespace kveltar::tools

// Test-only: the printed pages laid out in full, and read back as text.
#include "emulator/printed_pages_for_tests.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "emulator/page_layout.h"

namespace kveltar::emulator {
namespace {

// Keeps every page, for lay_out_pages.
class PageList final : public PageSink {
 public:
  void page_done(Page page) override { pages.push_back(std::move(page)); }
  std::vector<Page> pages;
};

}  // namespace

std::ostream& operator<<(std::ostream& out, const Glyph& glyph) {
  return out << glyph.byte << " at " << glyph.x << "," << glyph.top << " width " << glyph.width
             << " style " << int{glyph.style};
}

std::vector<std::string> page_text(const Page& page, double left, double pitch, double row_height) {
  std::vector<std::vector<std::string_view>> cells;
  for (const Glyph& glyph : page.glyphs) {
    if (glyph.byte == ' ') continue;
    const auto row = static_cast<std::size_t>(std::max(0.0, std::round(glyph.top / row_height)));
    const auto column =
        static_cast<std::size_t>(std::max(0.0, std::round((glyph.x - left) / pitch)));
    if (cells.size() <= row) cells.resize(row + 1);
    if (cells[row].size() <= column) cells[row].resize(column + 1);
    cells[row][column] = glyph_of(glyph.byte);
  }
  std::vector<std::string> lines;
  for (const auto& row : cells) {
    std::string line;
    for (const std::string_view cell : row) line += cell.empty() ? std::string_view(" ") : cell;
    lines.push_back(line);
  }
  return lines;
}

std::vector<Page> lay_out_pages(std::string_view printed, const PrinterSetup& setup) {
  PageList list;
  const std::unique_ptr<PrinterModel> model = PrinterModel::make(setup, &list);
  model->feed(printed);
  model->finish();
  return std::move(list.pages);
}

}  // namespace kveltar::emulator

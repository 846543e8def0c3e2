// The plain line printer's head and paper.
#include "emulator/line_printer.h"

#include <algorithm>
#include <cmath>

#include "base/control_codes.h"

namespace kveltar::emulator {
namespace {

constexpr int LINES_PER_INCH = 6;
constexpr int NORMAL_COLUMNS = 80;
constexpr int WIDEST_COLUMNS = 132;
constexpr double LEFT_MARGIN = 0.25 * POINTS_PER_INCH;
constexpr double TEXT_WIDTH = 8 * POINTS_PER_INCH;
constexpr double NORMAL_PITCH = TEXT_WIDTH / NORMAL_COLUMNS;
constexpr double PAGE_WIDTH = 8.5 * POINTS_PER_INCH;

}  // namespace

LinePrinter::LinePrinter(PageSink* sink, double rate, PaperSize paper)
    : PrinterModel(sink, rate > 0 ? 1 / rate : 0), form_inches_(fanfold_length(paper)) {
  page().height = form_inches_ * POINTS_PER_INCH;
}

void LinePrinter::take(char byte) {
  switch (byte) {
    case CARRIAGE_RETURN:
      column_ = 0;
      break;
    case LINE_FEED:
      next_line();
      break;
    case FORM_FEED:
      next_page();
      break;
    case BACKSPACE:
      if (column_ > 0) --column_;
      break;
    case TAB:
      column_ = (column_ / TAB_WIDTH + 1) * TAB_WIDTH;
      break;
    default:
      if (static_cast<unsigned char>(byte) >= FIRST_PRINTABLE && byte != DELETE) print(byte);
  }
}

void LinePrinter::end() {
  if (used_) next_page();
}

void LinePrinter::print(char byte) {
  if (column_ >= WIDEST_COLUMNS) {
    next_line();
    column_ = 0;
  }
  used_ = true;
  if (byte != ' ') {
    widest_ = std::max(widest_, column_ + 1);
    strike(Glyph{static_cast<float>(LEFT_MARGIN + column_ * NORMAL_PITCH),
                 static_cast<float>(line_ * CELL_HEIGHT), static_cast<float>(NORMAL_PITCH), byte,
                 0});
  }
  ++column_;
}

void LinePrinter::next_line() {
  used_ = true;
  if (++line_ == static_cast<int>(form_inches_ * LINES_PER_INCH)) next_page();
}

void LinePrinter::next_page() {
  if (widest_ > NORMAL_COLUMNS) condense();
  eject(PAGE_WIDTH, form_inches_ * POINTS_PER_INCH);
  line_ = 0;
  widest_ = 0;
  used_ = false;
}

void LinePrinter::condense() {
  const double pitch = TEXT_WIDTH / WIDEST_COLUMNS;
  for (Glyph& glyph : page().glyphs) {
    const double column = std::round((glyph.x - LEFT_MARGIN) / NORMAL_PITCH);
    glyph.x = static_cast<float>(LEFT_MARGIN + column * pitch);
    glyph.width = static_cast<float>(pitch);
  }
}

}  // namespace kveltar::emulator

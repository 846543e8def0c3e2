// The screen model: writing rules, scrolling, the cursor and the colours, with no I/O.
#include "console/screen.h"

#include <algorithm>

#include "base/control_codes.h"

namespace kveltar {
// Turns written bytes into cells of a fixed grid. write_item may end the line early, write_chars
// feeds put_char, and put_char either moves the cursor or hands the byte to put_glyph. These
// writes share one cursor and one current attribute. The teletype path uses the same cursor but
// has its own wrap and scroll. Rows and columns count from 1, so callers keep them within the
// grid.
Cell Screen::cell(int row, int column) const { return cells_[row - 1][column - 1]; }

std::string Screen::row_text(int row) const {
  std::string text;
  for (const Cell& cell : cells_[row - 1]) text += static_cast<char>(cell.glyph);
  return text;
}

void Screen::set_colors(int foreground, int background) {
  // 31 on 1 gives 128 + 16 + 15 = 0x9F.
  attribute_ = static_cast<std::uint8_t>((foreground >= 16 ? 128 : 0) + (background % 8) * 16 +
                                         foreground % 16);
}

void Screen::move_cursor(int row, int column) {
  row_ = row;
  column_ = column;
}

void Screen::put_char(std::uint8_t code) {
  switch (code) {
    case BELL:
      beep();
      return;
    // From column 80 one space reaches 81, where 80 is a multiple of the tab width, so the loop
    // stops without wrapping.
    case TAB:
      // At least one space, then on to the next of the columns 9, 17, ... 81.
      do put_glyph(' ');
      while ((column_ - 1) % TAB_WIDTH != 0);
      return;
    case LINE_FEED:
    case CARRIAGE_RETURN:
      line_end();
      return;
    case HOME:
      move_cursor(1, 1);
      return;
    case FORM_FEED:
      for (int row = 1; row <= DIALOGUE_ROWS; ++row) blank_row(row);
      move_cursor(1, 1);
      return;
    case CURSOR_RIGHT:
      // No clamp here: it would pull a cursor waiting in column 81 back to 80.
      if (column_ < COLUMNS) ++column_;
      return;
    case CURSOR_LEFT:
      column_ = std::clamp(column_ - 1, 1, COLUMNS);
      return;
    case CURSOR_UP:
      row_ = std::clamp(row_ - 1, 1, DIALOGUE_ROWS);
      return;
    case CURSOR_DOWN:
      // From row 25 this moves the cursor up to row 24.
      row_ = std::min(row_ + 1, DIALOGUE_ROWS);
      return;
    default:
      put_glyph(code);
  }
}

void Screen::put_glyph(std::uint8_t glyph) {
  // The wrap waits for the next glyph, so filling row 25 exactly does not scroll.
  if (column_ > COLUMNS) line_end();
  cells_[row_ - 1][column_ - 1] = {glyph, attribute_};
  ++column_;
}

void Screen::line_end() {
  if (row_ >= DIALOGUE_ROWS) {
    scroll_dialogue();
    row_ = DIALOGUE_ROWS;
  } else {
    ++row_;
  }
  column_ = 1;
}

void Screen::write_item(std::string_view text) {
  const int room = COLUMNS + 1 - column_;
  // An empty item must not wrap, even in column 81 where room is 0.
  if (!text.empty() && column_ != 1 && static_cast<int>(text.size()) > room) line_end();
  write_chars(text);
}

void Screen::write_chars(std::string_view text) {
  for (char code : text) put_char(static_cast<std::uint8_t>(code));
}

void Screen::clear() {
  for (int row = 1; row <= ROWS; ++row) blank_row(row);
  move_cursor(1, 1);
}

void Screen::set_cell(int row, int column, std::uint8_t glyph, std::uint8_t attribute) {
  cells_[row - 1][column - 1] = {glyph, attribute};
}

void Screen::scroll_dialogue() {
  std::move(cells_.begin() + 1, cells_.begin() + DIALOGUE_ROWS, cells_.begin());
  blank_row(DIALOGUE_ROWS);
}

void Screen::teletype_char(std::uint8_t code) {
  switch (code) {
    case BELL:
      beep();
      return;
    case CARRIAGE_RETURN:
      column_ = 1;
      return;
    case LINE_FEED:
      teletype_line_feed();
      return;
    case BACKSPACE:
      column_ = std::clamp(column_ - 1, 1, COLUMNS);
      return;
    default:
      if (column_ > COLUMNS) {
        teletype_line_feed();
        column_ = 1;
      }
      // The attribute stays, so the text takes on the colours already there.
      cells_[row_ - 1][column_ - 1].glyph = code;
      ++column_;
  }
}

void Screen::teletype_line_feed() {
  if (row_ < ROWS) {
    ++row_;
    return;
  }
  std::move(cells_.begin() + 1, cells_.end(), cells_.begin());
  blank_row(ROWS);
}

void Screen::blank_row(int row) { cells_[row - 1].fill({' ', attribute_}); }

}  // namespace kveltar

// The screen model: 25 rows of 80 cells, the cursor and the colours, with
// every writing rule of the console. No I/O.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/control_codes.h"

namespace kveltar {

struct Cell {
  std::uint8_t glyph = ' ';       // code page 437 code
  std::uint8_t attribute = 0x07;  // bit 7 blink, bits 6-4 background, bits 3-0 foreground
  bool operator==(const Cell&) const = default;
};

// True for the codes that act on the screen when written instead of showing
// a glyph: the bell, tab, line feed, home, form feed (clear), carriage return
// and the four cursor moves.
constexpr bool acts_on_screen(std::uint8_t code) {
  return code == BELL || (code >= TAB && code <= CARRIAGE_RETURN) ||
         (code >= CURSOR_RIGHT && code <= CURSOR_DOWN);
}

enum class CursorShape : std::uint8_t { HIDDEN, UNDERLINE, BLOCK };

class Screen {
 public:
  static constexpr int ROWS = 25;
  static constexpr int COLUMNS = 80;
  // Rows 1-24 hold the dialogue and scroll; row 25 is the title bar's.
  static constexpr int DIALOGUE_ROWS = 24;
  using CellGrid = std::array<std::array<Cell, COLUMNS>, ROWS>;

  Cell cell(int row, int column) const;  // 1-based
  const CellGrid& cells() const { return cells_; }
  // The 80 glyph bytes of a row.
  std::string row_text(int row) const;
  int cursor_row() const { return row_; }
  int cursor_column() const { return column_; }  // 1..81
  std::uint8_t attribute() const { return attribute_; }
  // The border colour as set; a terminal has no border, so it is kept, not drawn.
  int border() const { return border_; }
  CursorShape cursor_shape() const { return cursor_shape_; }
  // Beeps so far; the renderer sends one BEL for each new one.
  unsigned bell_count() const { return bell_count_; }

  // (128 if foreground >= 16) + (background % 8) * 16 + foreground % 16.
  void set_colors(int foreground, int background);
  void set_border(int border) { border_ = border; }
  void set_cursor_shape(CursorShape shape) { cursor_shape_ = shape; }
  void move_cursor(int row, int column);

  // Writing one character: the codes that act_on_screen act; every other
  // code is a glyph; column 81 makes a line end first.
  void put_char(std::uint8_t code);
  // Column 1 of the next row; on row 24 or 25 rows 1-24 scroll instead.
  void line_end();
  // One item with the fit rule: a line end first when it does not fit the
  // rest of the row and the cursor is not in column 1.
  void write_item(std::string_view text);
  // Character by character, without the fit rule.
  void write_chars(std::string_view text);
  // All 25 rows blank in the current colours; cursor to 1,1.
  void clear();
  // A glyph into one cell, leaving the cursor alone (the line editor's redraws).
  void set_cell(int row, int column, std::uint8_t glyph, std::uint8_t attribute);
  void beep() { ++bell_count_; }
  // Rows 1-24 up by one, row 24 blank in the current colours; row 25 stays.
  void scroll_dialogue();
  // One byte as a teletype writes it (the program end's texts): CR, LF and BS
  // move the cursor, 7 beeps, every other code replaces only the glyph of its
  // cell; past row 25 all 25 rows scroll.
  void teletype_char(std::uint8_t code);

 private:
  // A glyph at the cursor, after a line end when the row is full.
  void put_glyph(std::uint8_t glyph);
  // The teletype's next row: past row 25 all 25 rows scroll.
  void teletype_line_feed();
  // One row of blanks in the current colours.
  void blank_row(int row);

  CellGrid cells_{};
  int row_ = 1;
  int column_ = 1;
  std::uint8_t attribute_ = 0x1F;
  int border_ = 0;
  CursorShape cursor_shape_ = CursorShape::HIDDEN;
  unsigned bell_count_ = 0;
};

}  // namespace kveltar

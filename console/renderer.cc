// The renderer: the bytes that bring a terminal from what it shows to what the model holds.
#include "console/renderer.h"

#include <cstring>
#include <optional>
#include <type_traits>

#include "base/cp437.h"

namespace kveltar {
namespace {

constexpr char AUTOWRAP_OFF[] = "\x1b[?7l";
constexpr char RESET_AND_CLEAR[] = "\x1b[0m\x1b[H\x1b[2J";

// Where the terminal's cursor is while cells are being sent.
struct Position {
  int row;
  int column;
};

// The cursor-move sequence to a cell.
std::string move_to(int row, int column) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

// The terminal's sequence that gives its cursor a shape.
std::string_view shape_sequence(CursorShape shape, const platform::CursorSequences& cursor) {
  switch (shape) {
    case CursorShape::UNDERLINE:
      return cursor.underline;
    case CursorShape::BLOCK:
      return cursor.block;
    case CursorShape::HIDDEN:
      break;
  }
  return cursor.hidden;
}

// Sends cells, tracking the terminal's cursor and pen so that a move or a
// colour change goes out only when it is needed.
class CellWriter {
 public:
  // Starts from the terminal's cursor and colours where they are known.
  CellWriter(std::optional<Position> cursor, std::optional<std::uint8_t> pen,
             const Palette& palette)
      : cursor_(cursor), pen_(pen), palette_(palette) {}

  // One cell to its place.
  void put(int row, int column, const Cell& cell) {
    if (!cursor_ || cursor_->row != row || cursor_->column != column)
      bytes_ += move_to(row, column);
    if (pen_ != cell.attribute) {
      bytes_ += palette_.sgr(cell.attribute);
      pen_ = cell.attribute;
    }
    bytes_ += cp437_utf8(cell.glyph);
    // After column 80 terminals differ (autowrap is off): move explicitly next time.
    if (column < Screen::COLUMNS) {
      cursor_ = Position{row, column + 1};
    } else {
      cursor_.reset();
    }
  }

  // The cursor to the model's place (column 81 shows in column 80).
  void place_cursor(int row, int column) {
    const int shown_column = column > Screen::COLUMNS ? Screen::COLUMNS : column;
    if (!cursor_ || cursor_->row != row || cursor_->column != shown_column) {
      bytes_ += move_to(row, shown_column);
    }
  }

  // Bytes that are no cell (modes, cursor shape).
  void append(std::string_view bytes) { bytes_ += bytes; }
  // The colours the terminal has now.
  std::optional<std::uint8_t> pen() const { return pen_; }
  // Everything sent so far.
  std::string take() { return std::move(bytes_); }

 private:
  std::optional<Position> cursor_;
  std::optional<std::uint8_t> pen_;
  const Palette& palette_;
  std::string bytes_;
};

// True when two rows hold the same cells: most rows stay as they were from
// one frame to the next, and one comparison of their bytes passes them over.
bool same_cells(const std::array<Cell, Screen::COLUMNS>& a,
                const std::array<Cell, Screen::COLUMNS>& b) {
  static_assert(std::has_unique_object_representations_v<Cell>);
  return std::memcmp(a.data(), b.data(), sizeof a) == 0;
}

// The terminal cursor a frame leaves behind.
Position shown_cursor(const Frame& frame) {
  return {frame.cursor_row,
          frame.cursor_column > Screen::COLUMNS ? Screen::COLUMNS : frame.cursor_column};
}

}  // namespace

Frame frame_of(const Screen& screen) {
  Frame frame;
  frame.cells = screen.cells();
  frame.cursor_row = screen.cursor_row();
  frame.cursor_column = screen.cursor_column();
  frame.cursor_shape = screen.cursor_shape();
  return frame;
}

std::string render_changes(const Frame& shown, Frame& wanted,
                           const platform::CursorSequences& cursor, const Palette& palette) {
  CellWriter writer(shown_cursor(shown), shown.pen, palette);
  bool changed = false;
  for (int row = 1; row <= Screen::ROWS; ++row) {
    if (same_cells(wanted.cells[row - 1], shown.cells[row - 1])) continue;
    for (int column = 1; column <= Screen::COLUMNS; ++column) {
      const Cell& cell = wanted.cells[row - 1][column - 1];
      if (cell == shown.cells[row - 1][column - 1]) continue;
      writer.put(row, column, cell);
      changed = true;
    }
  }
  if (changed || shown.cursor_row != wanted.cursor_row ||
      shown.cursor_column != wanted.cursor_column) {
    writer.place_cursor(wanted.cursor_row, wanted.cursor_column);
  }
  if (shown.cursor_shape != wanted.cursor_shape) {
    writer.append(shape_sequence(wanted.cursor_shape, cursor));
  }
  wanted.pen = writer.pen();
  return writer.take();
}

std::string render_full(Frame& wanted, const platform::CursorSequences& cursor,
                        const Palette& palette) {
  CellWriter writer(std::nullopt, std::nullopt, palette);
  writer.append(AUTOWRAP_OFF);
  writer.append(cursor.hidden);
  writer.append(RESET_AND_CLEAR);
  for (int row = 1; row <= Screen::ROWS; ++row) {
    for (int column = 1; column <= Screen::COLUMNS; ++column) {
      writer.put(row, column, wanted.cells[row - 1][column - 1]);
    }
  }
  writer.place_cursor(wanted.cursor_row, wanted.cursor_column);
  writer.append(shape_sequence(wanted.cursor_shape, cursor));
  wanted.pen = writer.pen();
  return writer.take();
}

std::string render_size_notice(int rows, int columns, const platform::CursorSequences& cursor) {
  // Autowrap on, so that the notice stays readable on a narrow terminal.
  return cursor.hidden + RESET_AND_CLEAR + "\x1b[?7h" + "This program needs a terminal of " +
         std::to_string(Screen::COLUMNS) + "x" + std::to_string(Screen::ROWS) +
         " or larger; this one is " + std::to_string(columns) + "x" + std::to_string(rows) + ".";
}

}  // namespace kveltar

// The edited line input: typing, editing keys, insert mode and the answer's rules.
#include "console/line_editor.h"

#include <algorithm>

#include "base/control_codes.h"
#include "base/program_end.h"
#include "console/key_table.h"

namespace kveltar {
namespace {

// Words for Ctrl-Left and Ctrl-Right are runs of A-Z, a-z and 0-9.
bool is_word_char(char code) {
  return (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z') ||
         (code >= '0' && code <= '9');
}

// One line being edited: the text, the cursor in it and where it starts on
// the screen. Cells are counted linearly: (row - 1) * 80 + column - 1, so
// that column 81 of a row is column 1 of the next.
class LineEditor {
 public:
  // An empty line at the screen's cursor, in overwrite mode.
  explicit LineEditor(Screen& screen)
      : screen_(screen),
        start_(linear(screen.cursor_row(), screen.cursor_column())),
        starts_behind_row_(screen.cursor_column() > Screen::COLUMNS) {
    show_cursor();
  }

  // Acts on one key; true when it ends the input.
  bool handle(const std::string& key) {
    const std::size_t old_length = line_.size();
    const std::size_t old_cursor = cursor_;
    const bool done = key[0] == '\0' ? handle_scan(key[1]) : handle_char(key[0]);
    // A key changes the line only from where the cursor was, or is now, on.
    redraw(std::min(old_cursor, cursor_), old_length);
    show_cursor();
    return done;
  }

  // Enter: the cursor hidden, a line end from the line's last row.
  std::string finish() {
    leave();
    screen_.line_end();
    return line_;
  }

  // Ctrl-C or a break: the text stays, the cursor hidden behind it.
  [[noreturn]] void break_out() {
    leave();
    raise_break();
  }

 private:
  // The linear number of a cell.
  static int linear(int row, int column) { return (row - 1) * Screen::COLUMNS + column - 1; }

  // Keys with one character.
  bool handle_char(char code) {
    switch (code) {
      case CARRIAGE_RETURN:
        return true;
      case CTRL_C:
        break_out();
      case BACKSPACE:
        if (cursor_ > 0) line_.erase(--cursor_, 1);
        return false;
      case TAB:
        type_tab();
        return false;
      case ESCAPE:
        line_.clear();
        cursor_ = 0;
        insert_ = false;
        return false;
      default:
        if (acts_on_screen(static_cast<std::uint8_t>(code))) {
          screen_.beep();
        } else {
          type(std::string(1, code));
        }
        return false;
    }
  }

  // Keys without a character code (0 and the scan code).
  bool handle_scan(char scan_code) {
    if (scan_code >= SCAN_F1 && scan_code <= SCAN_F10) return false;
    switch (scan_code) {
      case SCAN_INSERT:
        insert_ = !insert_;
        return false;
      case SCAN_DELETE:
        if (cursor_ < line_.size()) line_.erase(cursor_, 1);
        return false;
      case SCAN_CTRL_END:
        line_.erase(cursor_);
        insert_ = false;
        return false;
      default:
        if (!move(scan_code)) screen_.beep();
        return false;
    }
  }

  // The cursor movement keys; false for a key that is none of them.
  bool move(char scan_code) {
    switch (scan_code) {
      case SCAN_HOME:
        cursor_ = 0;
        break;
      case SCAN_END:
        cursor_ = line_.size();
        break;
      case SCAN_LEFT:
        if (cursor_ > 0) --cursor_;
        break;
      case SCAN_RIGHT:
        if (cursor_ < line_.size()) ++cursor_;
        break;
      case SCAN_CTRL_LEFT:
        while (cursor_ > 0 && !is_word_char(line_[cursor_ - 1])) --cursor_;
        while (cursor_ > 0 && is_word_char(line_[cursor_ - 1])) --cursor_;
        break;
      case SCAN_CTRL_RIGHT:
        while (cursor_ < line_.size() && is_word_char(line_[cursor_])) ++cursor_;
        while (cursor_ < line_.size() && !is_word_char(line_[cursor_])) ++cursor_;
        break;
      default:
        return false;
    }
    insert_ = false;
    return true;
  }

  // Tab: spaces up to the next multiple of 8 in the line, at least one.
  void type_tab() { type(std::string(TAB_WIDTH - cursor_ % TAB_WIDTH, ' ')); }

  // Typed text at the cursor, inserted or overwriting; refused with a beep
  // when the line would grow past its limit.
  void type(const std::string& text) {
    const std::size_t new_length =
        insert_ ? line_.size() + text.size() : std::max(line_.size(), cursor_ + text.size());
    if (new_length > MAX_LINE_LENGTH) {
      screen_.beep();
      return;
    }
    if (insert_) {
      line_.insert(cursor_, text);
    } else {
      line_.replace(cursor_, text.size(), text);
    }
    cursor_ += text.size();
  }

  // The line's cells from first on, and blanks where a longer line stood
  // before (a key typed at the end of a long line draws one cell, not the
  // whole line again).
  void redraw(std::size_t first, std::size_t old_length) {
    const std::size_t cells = std::max(old_length, line_.size());
    for (std::size_t index = first; index < cells; ++index) {
      const char glyph = index < line_.size() ? line_[index] : ' ';
      const int place = on_screen(start_ + static_cast<int>(index));
      if (place < 0) continue;
      screen_.set_cell(place / Screen::COLUMNS + 1, place % Screen::COLUMNS + 1,
                       static_cast<std::uint8_t>(glyph), screen_.attribute());
    }
  }

  // A linear cell brought onto rows 1-24, scrolling the dialogue when it lies
  // below them; negative when it has scrolled away above row 1.
  int on_screen(int place) {
    while (place >= Screen::DIALOGUE_ROWS * Screen::COLUMNS) {
      screen_.scroll_dialogue();
      start_ -= Screen::COLUMNS;
      place -= Screen::COLUMNS;
    }
    return place;
  }

  // The model's cursor at the line cursor. At the end of a line that
  // filled its row the cursor stays behind the row (column 81), as after
  // any write, so Enter leaves no empty row.
  void place_cursor() {
    const int place = start_ + static_cast<int>(cursor_);
    const bool behind_row = cursor_ == line_.size() && place % Screen::COLUMNS == 0 &&
                            (cursor_ > 0 || starts_behind_row_);
    if (behind_row) {
      screen_.move_cursor(place / Screen::COLUMNS, Screen::COLUMNS + 1);
      return;
    }
    const int shown = on_screen(place);
    screen_.move_cursor(shown / Screen::COLUMNS + 1, shown % Screen::COLUMNS + 1);
  }

  // The cursor at its place, in the shape of the mode.
  void show_cursor() {
    place_cursor();
    screen_.set_cursor_shape(insert_ ? CursorShape::BLOCK : CursorShape::UNDERLINE);
  }

  // The cursor behind the text and hidden: how the input leaves the screen.
  void leave() {
    cursor_ = line_.size();
    place_cursor();
    screen_.set_cursor_shape(CursorShape::HIDDEN);
  }

  Screen& screen_;
  int start_;
  bool starts_behind_row_;
  std::string line_;
  std::size_t cursor_ = 0;
  bool insert_ = false;
};

}  // namespace

std::string edit_line(Screen& screen, const std::function<KeyEvent()>& next_event) {
  LineEditor editor(screen);
  for (;;) {
    const KeyEvent event = next_event();
    if (event.kind == KeyEvent::Kind::BREAK) editor.break_out();
    if (event.kind == KeyEvent::Kind::KEY && editor.handle(event.key)) return editor.finish();
  }
}

}  // namespace kveltar

// The console operations (write, read a line, poll and wait for a key) over the screen model.
#include "console/console.h"

#include "base/program_end.h"
#include "console/colors.h"
#include "console/key_decoder.h"
#include "console/line_editor.h"

namespace kveltar {
namespace {

// Failure points of the console.
constexpr CodeLocation SET_COLORS_OUT_OF_RANGE{SEGMENT_CONTROL, 0x0101};
constexpr CodeLocation MOVE_CURSOR_OUT_OF_RANGE{SEGMENT_CONTROL, 0x0102};

// How long the rest of an escape sequence may take to arrive after its ESC.
constexpr int ESCAPE_TIME_MS = 50;

constexpr int START_FOREGROUND = BRIGHT_WHITE;
constexpr int START_BACKGROUND = BLUE;
constexpr int START_BORDER = MAGENTA;

// True when value lies in first..last.
bool within(int value, int first, int last) { return value >= first && value <= last; }

}  // namespace

Console::Console(platform::Terminal& terminal)
    : terminal_(terminal), palette_(terminal.color_capabilities()) {}

void Console::init_console() {
  set_colors(START_FOREGROUND, START_BACKGROUND, START_BORDER);
  clear_screen();
}

void Console::set_colors(int foreground, int background, std::optional<int> border) {
  if (!within(foreground, 0, 31) || !within(background, 0, 15) ||
      (border && !within(*border, 0, 15))) {
    raise_fatal_error(ErrorCode::ILLEGAL_FUNCTION_CALL, SET_COLORS_OUT_OF_RANGE);
  }
  screen_.set_colors(foreground, background);
  if (border) screen_.set_border(*border);
}

void Console::clear_screen() {
  screen_.clear();
  present();
}

void Console::move_cursor(int row, int column) {
  if (!within(row, 1, Screen::ROWS) || !within(column, 1, Screen::COLUMNS)) {
    raise_fatal_error(ErrorCode::ILLEGAL_FUNCTION_CALL, MOVE_CURSOR_OUT_OF_RANGE);
  }
  screen_.move_cursor(row, column);
  present();
}

void Console::write_text(std::string_view text) {
  screen_.write_item(text);
  present();
}

void Console::write_line(std::string_view text) {
  screen_.write_item(text);
  screen_.line_end();
  present();
}

void Console::write_formatted(std::string_view text) {
  screen_.write_chars(text);
  present();
}

std::string Console::read_line() {
  std::string line = edit_line(screen_, [this] { return next_event(-1); });
  present();
  return line;
}

std::string Console::poll_key() {
  KeyEvent event = next_event(0);
  while (event.kind == KeyEvent::Kind::UNKNOWN_SEQUENCE) event = next_event(0);
  present();
  return event.kind == KeyEvent::Kind::KEY ? event.key : std::string();
}

std::string Console::read_key() {
  for (;;) {
    KeyEvent event = read_key_or_sequence();
    if (event.kind == KeyEvent::Kind::KEY) return std::move(event.key);
  }
}

KeyEvent Console::read_key_or_sequence() {
  for (;;) {
    KeyEvent event = next_event(-1);
    if (event.kind != KeyEvent::Kind::BREAK) {
      present();
      return event;
    }
  }
}

void Console::wait_for_key() { read_key(); }

// A break or a sequence that is no key waits on, for as long again.
bool Console::wait_for_key(std::chrono::milliseconds within) {
  const int timeout_ms = static_cast<int>(within.count());
  for (;;) {
    const KeyEvent event = next_event(timeout_ms);
    if (event.kind == KeyEvent::Kind::NONE) return false;
    if (event.kind == KeyEvent::Kind::KEY) {
      present();
      return true;
    }
  }
}

void Console::redraw_when_asked() {
  if (!terminal_.take_redraw()) return;
  forget_shown();
  present();
}

void Console::teletype_write(std::string_view bytes) {
  for (char byte : bytes) screen_.teletype_char(static_cast<std::uint8_t>(byte));
  present();
}

void Console::flush_keys() {
  pending_input_.clear();
  for (;;) {
    const bool got_bytes = !terminal_.read(0).empty();
    const bool got_break = terminal_.take_break();
    if (!got_bytes && !got_break) return;
  }
}

void Console::restore_terminal() {
  present();
  terminal_.restore();
}

KeyEvent Console::next_event(int timeout_ms) {
  for (;;) {
    if (terminal_.take_break()) return {KeyEvent::Kind::BREAK, {}};
    DecodedKey decoded = decode_key(pending_input_, true);
    if (decoded.kind == DecodedKey::Kind::ESCAPE_UNFINISHED) {
      std::string more = terminal_.read(ESCAPE_TIME_MS);
      if (!more.empty()) {
        pending_input_ += more;
        continue;
      }
      decoded = decode_key(pending_input_, false);
    }
    if (decoded.kind == DecodedKey::Kind::KEY) {
      pending_input_.erase(0, decoded.length);
      return {KeyEvent::Kind::KEY, std::move(decoded.key)};
    }
    if (decoded.kind == DecodedKey::Kind::UNKNOWN_SEQUENCE) {
      KeyEvent sequence{KeyEvent::Kind::UNKNOWN_SEQUENCE, pending_input_.substr(0, decoded.length)};
      pending_input_.erase(0, decoded.length);
      return sequence;
    }
    // Nothing yet, or a character whose other bytes are still to come. A
    // wait without limit that ends empty (a break, a redraw) waits again.
    if (timeout_ms != 0) present();
    std::string bytes = terminal_.read(timeout_ms);
    if (bytes.empty() && timeout_ms >= 0) {
      if (terminal_.take_break()) return {KeyEvent::Kind::BREAK, {}};
      return {};
    }
    pending_input_ += bytes;
  }
}

void Console::forget_shown() {
  shown_.reset();
  size_notice_shown_ = false;
}

void Console::present() {
  if (terminal_.take_redraw()) forget_shown();
  std::string bytes(screen_.bell_count() - bells_sent_, '\a');
  bells_sent_ = screen_.bell_count();
  const platform::TerminalSize size = terminal_.size();
  const platform::CursorSequences& cursor = terminal_.cursor_sequences();
  if (size.rows < Screen::ROWS || size.columns < Screen::COLUMNS) {
    if (!size_notice_shown_) bytes += render_size_notice(size.rows, size.columns, cursor);
    size_notice_shown_ = true;
    shown_.reset();
  } else {
    Frame wanted = frame_of(screen_);
    bytes += shown_ ? render_changes(*shown_, wanted, cursor, palette_)
                    : render_full(wanted, cursor, palette_);
    shown_ = wanted;
    size_notice_shown_ = false;
  }
  if (!bytes.empty()) terminal_.write(bytes);
}

}  // namespace kveltar

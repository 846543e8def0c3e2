// The console: the 80x25 colour text screen and the PC keyboard, as the
// rest of the program sees them. Every operation updates the screen model
// and then sends the terminal only the cells that changed.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "console/key_event.h"
#include "console/renderer.h"
#include "console/screen.h"
#include "platform/terminal.h"

namespace kveltar {

class Console {
 public:
  // A console on the terminal; nothing is sent before the first operation.
  explicit Console(platform::Terminal& terminal);

  // Start-up settings: colours 15 on 1, border 5, cleared screen.
  void init_console();
  // foreground 0..31 (16..31 blink), background 0..15, border 0..15;
  // out of range ends with "Illegal function call".
  void set_colors(int foreground, int background, std::optional<int> border = std::nullopt);
  // All 25 rows blank in the current colours; cursor to 1,1.
  void clear_screen();
  // row 1..25, column 1..80; out of range ends with "Illegal function call".
  void move_cursor(int row, int column);
  // One item at the cursor, with the item fit rule; no line end.
  void write_text(std::string_view text);
  // write_text, then a line end.
  void write_line(std::string_view text = {});
  // Character by character, without the item fit rule and without a line end.
  void write_formatted(std::string_view text);
  // The edited line input; 0..255 characters; ends with a line end.
  // Ctrl-C or a break ends the program through the break path.
  std::string read_line();
  // The next key as 1 byte, or 0 and the scan code; empty when none waits.
  // A break is dropped. Never blocks.
  std::string poll_key();
  // Blocks (without spinning) until a key is there and returns it, as poll_key would.
  std::string read_key();
  // As read_key, but a control sequence that is no key of the key table is
  // given too, as its bytes (kind UNKNOWN_SEQUENCE), for the capture.
  KeyEvent read_key_or_sequence();
  // Waits for a key and throws it away.
  void wait_for_key();
  // Waits up to `within` for a key and throws it away: true when one came,
  // false when none did (or the wait ended early to draw the screen again).
  // A break is dropped.
  bool wait_for_key(std::chrono::milliseconds within);
  // Draws the whole screen again when the terminal asks for it (after a
  // stop and continue, or a resize); nothing otherwise. For the waits that
  // read no key, the printer's.
  void redraw_when_asked();

  // For the program end: writes bytes at the cursor as a teletype would
  // (CR, LF, BS act; the cells keep their colours; no item rule; the whole
  // screen scrolls).
  void teletype_write(std::string_view bytes);
  // Drops every key waiting in the keyboard buffer.
  void flush_keys();

  // For the program end: the final frame sent (cursor at the model's
  // cursor), then the terminal's modes given back.
  void restore_terminal();

  const Screen& screen() const { return screen_; }

 private:
  // Sends the terminal what changed in the model since the last send.
  void present();
  // The next key, unknown sequence or break from the terminal, waiting up to
  // timeout_ms for input (0: not at all, -1: without limit; a wait shows the
  // screen first); NONE when nothing came in time.
  KeyEvent next_event(int timeout_ms);
  // Forgets what the terminal shows: the next present() draws it whole.
  void forget_shown();

  platform::Terminal& terminal_;
  Screen screen_;
  std::string pending_input_;       // bytes that arrived but are no key yet
  std::optional<Frame> shown_;      // what the terminal shows; none: repaint whole
  bool size_notice_shown_ = false;  // the terminal is too small and says so
  unsigned bells_sent_ = 0;
};

}  // namespace kveltar

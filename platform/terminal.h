// The terminal the console draws on and reads keys from.
#pragma once

#include <string>
#include <string_view>

#include "platform/terminal_description.h"

namespace kveltar::platform {

struct TerminalSize {
  int rows;
  int columns;
};

class Terminal {
 public:
  virtual ~Terminal() = default;
  // Sends bytes to the terminal as they are.
  virtual void write(std::string_view bytes) = 0;
  // The input bytes that have arrived, waiting up to timeout_ms for the
  // first of them (0: do not wait, -1: without limit). Returns early and
  // empty when a break arrives or the screen must be drawn again.
  virtual std::string read(int timeout_ms) = 0;
  // True once for every break (SIGINT) since the last call.
  virtual bool take_break() = 0;
  // True once after the screen must be drawn whole: the terminal's size
  // changed, or the program was stopped (job control) and has taken the
  // terminal back.
  virtual bool take_redraw() = 0;
  virtual TerminalSize size() = 0;
  // The sequences that hide, show and shape this terminal's text cursor.
  virtual const CursorSequences& cursor_sequences() const { return dec_cursor_sequences(); }
  // What this terminal has for colours (16 in the built-in forms unless it says otherwise).
  virtual const ColorCapabilities& color_capabilities() const { return ansi_color_capabilities(); }
  // Gives the terminal back as it was found (modes, cursor, colours). May be
  // called more than once; an in-memory terminal has nothing to give back.
  virtual void restore() {}
};

}  // namespace kveltar::platform

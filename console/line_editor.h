// The edited line input: the operator types one line of up to 255 characters.
#pragma once

#include <functional>
#include <string>

#include "console/screen.h"

namespace kveltar {

// What the keyboard gave: a key (1 byte, or 0 and a scan code) or a break.
struct KeyEvent {
  enum class Kind { NONE, KEY, BREAK } kind = Kind::NONE;
  std::string key;
};

inline constexpr std::size_t MAX_LINE_LENGTH = 255;

// Edits one line at the screen's cursor with keys from next_event (which
// blocks and never gives NONE) and returns it after Enter, with the cursor
// hidden again and a line end made. Ctrl-C or a break ends the program
// through the break path, the typed text left on the screen.
std::string edit_line(Screen& screen, const std::function<KeyEvent()>& next_event);

}  // namespace kveltar

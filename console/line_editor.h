// The edited line input: the operator types one line of up to 255 characters.
#pragma once

#include <functional>
#include <string>

#include "console/key_event.h"
#include "console/screen.h"

namespace kveltar {

inline constexpr std::size_t MAX_LINE_LENGTH = 255;

// Edits one line at the screen's cursor with keys from next_event (which
// blocks and never gives NONE; unknown sequences are ignored) and returns
// it after Enter, with the cursor hidden again and a line end made. Ctrl-C
// or a break ends the program through the break path, the typed text left
// on the screen.
std::string edit_line(Screen& screen, const std::function<KeyEvent()>& next_event);

}  // namespace kveltar

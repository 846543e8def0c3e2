// The saved modes of terminal lines other than the console (a printer on a
// serial line or a pseudo-terminal), kept where a fatal-signal handler can
// put them back: every way out gives back every line the program changed.
#pragma once

#include <termios.h>

namespace kveltar::platform {

// Keeps the modes to give the line back before the program changes them.
// Returns false when every place is taken (the line is then not restored
// on a fatal signal; its close still restores it).
bool keep_line_modes_for_fatal_signals(int fd, const termios& modes);

// Forgets the line once its modes are back, before it is closed.
void forget_line_modes_for_fatal_signals(int fd);

// Puts every kept line's modes back at once (TCSANOW: a stopped line must
// not hold the dying program). Async-signal-safe: called by the
// fatal-signal handler.
void restore_kept_line_modes();

}  // namespace kveltar::platform

// The modes of terminal lines other than the console (a printer on a serial
// line or a pseudo-terminal), kept where the signal handlers can reach them:
// a fatal signal gives every line the program changed back, and a stop by
// job control gives them back until the program goes on.
#pragma once

#include <termios.h>

namespace kveltar::device {

// Keeps the modes to give the line back (given) and the modes the program
// sets on it (taken), before it sets them. Returns false when every place is
// taken (the line is then left to its close).
bool keep_line_modes(int fd, const termios& given, const termios& taken);

// Forgets the line once its modes are back, before it is closed.
void forget_line_modes(int fd);

// Puts every kept line's given modes back at once (TCSANOW: a stopped line
// must not hold the program). Async-signal-safe.
void restore_kept_line_modes();

// Sets every kept line's taken modes again, as the program goes on after a
// stop. Async-signal-safe.
void retake_kept_line_modes();

}  // namespace kveltar::device

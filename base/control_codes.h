// The ASCII control codes the program gives a meaning to, on the screen, on
// the printer, in the keys and in the test data files.
#pragma once

namespace kveltar {

inline constexpr char NUL = 0;
inline constexpr char CTRL_C = 3;
inline constexpr char BELL = 7;
inline constexpr char BACKSPACE = 8;
inline constexpr char TAB = 9;
inline constexpr char LINE_FEED = 10;
inline constexpr char HOME = 11;
inline constexpr char FORM_FEED = 12;
inline constexpr char CARRIAGE_RETURN = 13;
inline constexpr char CTRL_Z = 26;
inline constexpr char ESCAPE = 27;
inline constexpr char CURSOR_RIGHT = 28;
inline constexpr char CURSOR_LEFT = 29;
inline constexpr char CURSOR_UP = 30;
inline constexpr char CURSOR_DOWN = 31;
inline constexpr char FIRST_PRINTABLE = 32;
inline constexpr char DELETE = 127;

// Tab stops are every 8 columns: 1, 9, 17, ...
inline constexpr int TAB_WIDTH = 8;

}  // namespace kveltar

// The PC text colours (0..15) that the program names. A foreground of 16 or more blinks: BLINK
// plus a colour (BLINK + BRIGHT_WHITE = 31). Backgrounds are 0..7.
#pragma once

namespace kveltar {

inline constexpr int BLACK = 0;
inline constexpr int BLUE = 1;
inline constexpr int GREEN = 2;
inline constexpr int CYAN = 3;
inline constexpr int RED = 4;
inline constexpr int MAGENTA = 5;
inline constexpr int BROWN = 6;
inline constexpr int WHITE = 7;
inline constexpr int GREY = 8;
inline constexpr int YELLOW = 14;
inline constexpr int BRIGHT_WHITE = 15;
inline constexpr int BLINK = 16;

// The ANSI colour number (0..7) of each of the eight PC base colours: the
// PC counts blue, green, red as bits 0, 1, 2, ANSI counts red, green, blue.
inline constexpr int ANSI_OF_PC[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace kveltar

// The terminal's own sequences for its text cursor and its colours, from its terminfo entry.
#pragma once

#include <array>
#include <optional>
#include <string>

namespace kveltar::platform {

// What a terminfo entry says about the text cursor; each empty where the
// entry says nothing (and all of them for a terminal without an entry).
struct CursorCapabilities {
  std::string hide;       // civis
  std::string show;       // cnorm: the cursor shown as normal
  std::string underline;  // Ss with 4: a steady underline
  std::string block;      // Ss with 2: a steady block
  std::string reset;      // Se: the terminal's own default shape
};

// The whole sequence for each state of the cursor the program uses.
struct CursorSequences {
  std::string hidden;
  std::string underline;  // shown as an underline (overwrite mode)
  std::string block;      // shown as a block (insert mode)
  std::string normal;     // shown in the terminal's default shape (the end of the program)
};

// The cursor capabilities of the terminfo entry named term, read with the
// terminfo library; none when the entry is not found.
CursorCapabilities read_cursor_capabilities(const char* term);

// The sequences from what the entry says, and where it says nothing the
// built-in forms: CSI ? 25 l and h, and the shape as CSI n SP q (DEC), or on
// the Linux console its own CSI ? n c. A shown cursor is the entry's cnorm
// and then the shape (cnorm may set the shape itself: the Linux console's
// does), or without cnorm the shape and then CSI ? 25 h:
// xterm's underline "\e[?12l\e[?25h\e[4 q", the built-in "\e[4 q\e[?25h".
CursorSequences cursor_sequences(const CursorCapabilities& entry, bool linux_console);

// The sequences for the terminal named term (TERM): its entry's where it has
// them, elsewhere the built-in forms (the Linux console's for linux and
// linux-*, DEC for the rest).
CursorSequences cursor_sequences_of(const char* term);

// The built-in DEC forms alone, for a terminal known only by its bytes.
const CursorSequences& dec_cursor_sequences();

// What a terminfo entry says about colours and the attributes that go with
// them; a sequence is empty where the entry says nothing. Colours are the
// terminal's own (ANSI) numbers: 1 red, 4 blue.
struct ColorCapabilities {
  int colors = 0;                          // colors; 0 for a terminal without colours
  std::array<std::string, 16> foreground;  // setaf n, for each n below colors
  std::array<std::string, 8> background;   // setab n, for each n below colors
  std::string bold;                        // bold
  std::string blink;                       // blink
  std::string reset;                       // sgr0: every attribute off
};

// The colour capabilities of the terminfo entry named term; none when the
// entry is not found.
std::optional<ColorCapabilities> read_color_capabilities(const char* term);

// The built-in forms, 16 colours as SGR 30-37, 90-97 and 40-47, for a
// terminal without an entry: "\x1b[97m" for colour 15.
const ColorCapabilities& ansi_color_capabilities();

// The entry's colour capabilities for the terminal named term (TERM), or
// the built-in forms when it has no entry.
ColorCapabilities color_capabilities_of(const char* term);

}  // namespace kveltar::platform

// The terminal writer: the bytes that bring a terminal from what it shows
// to what the screen model holds. Pure functions, no I/O.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "console/palette.h"
#include "console/screen.h"
#include "platform/terminal.h"

namespace kveltar {

// What one terminal frame holds: the cells, the cursor and its shape.
struct Frame {
  Screen::CellGrid cells{};
  int cursor_row = 1;
  int cursor_column = 1;  // 1..81; 81 is shown in column 80
  CursorShape cursor_shape = CursorShape::HIDDEN;
  // The colours the terminal was left with when this frame was sent; none
  // when unknown (a frame of the model that has not been sent).
  std::optional<std::uint8_t> pen;
  bool operator==(const Frame&) const = default;
};

// The frame the model holds now.
Frame frame_of(const Screen& screen);

// Only what changed: the changed cells (colours only where they differ from
// the terminal's, in the palette's sequences), then the cursor where it
// differs, its shape in the terminal's own sequences. Records in wanted.pen
// the colours the terminal is left with.
std::string render_changes(
    const Frame& shown, Frame& wanted,
    const platform::CursorSequences& cursor = platform::dec_cursor_sequences(),
    const Palette& palette = ansi_palette());

// The whole frame from nothing (first frame, after a resize): modes,
// a cleared terminal, every cell, the cursor; records wanted.pen.
std::string render_full(Frame& wanted,
                        const platform::CursorSequences& cursor = platform::dec_cursor_sequences(),
                        const Palette& palette = ansi_palette());

// Shown instead of the screen while the terminal is smaller than 80x25.
std::string render_size_notice(
    int rows, int columns,
    const platform::CursorSequences& cursor = platform::dec_cursor_sequences());

}  // namespace kveltar

// A printed page as the emulated printer lays it out: the glyphs struck on
// it, in points from its top left corner, and where finished pages go.
// Bytes 128-255 are the printer's code page 437 characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace kveltar::emulator {

inline constexpr double POINTS_PER_INCH = 72;

// Ways a glyph is printed.
inline constexpr std::uint8_t BOLD = 1;           // emphasized, or a heavy stroke weight
inline constexpr std::uint8_t DOUBLE_STRIKE = 2;  // printed twice
inline constexpr std::uint8_t UNDERLINED = 4;
inline constexpr std::uint8_t ITALIC = 8;

// One character struck on a page, in points from the page's top left
// corner: the left edge and the top of its cell, the cell's width (its
// pitch; twice as wide in double width).
struct Glyph {
  float x = 0;
  float top = 0;
  float width = 0;
  char byte = 0;
  std::uint8_t style = 0;
  bool operator==(const Glyph&) const = default;
};

// The height of a character cell: a line at 6 lines an inch.
inline constexpr double CELL_HEIGHT = POINTS_PER_INCH / 6;
// A page keeps at most this many glyphs; more struck on it are not drawn.
inline constexpr std::size_t MOST_GLYPHS = 40'000;

struct Page {
  double width = 8.5 * POINTS_PER_INCH;
  double height = 11 * POINTS_PER_INCH;
  std::vector<Glyph> glyphs;
  double cell_height = CELL_HEIGHT;  // the height its glyphs are drawn at
  bool operator==(const Page&) const = default;
};

// Where finished pages go.
class PageSink {
 public:
  virtual ~PageSink() = default;
  virtual void page_done(Page page) = 0;
};

// The UTF-8 glyph the printer prints for a struck byte: ASCII as it is,
// 128-255 as their code page 437 characters ("\x82" gives "é").
std::string_view glyph_of(char struck);

}  // namespace kveltar::emulator

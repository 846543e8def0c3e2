// Tests of the renderer: skipped cells, colours, cursor moves and shapes.
#include "console/renderer.h"

#include <gtest/gtest.h>

#include "base/cp437.h"

namespace kveltar {
namespace {

// A frame of blanks in 15 on 1, cursor hidden at 1,1.
Frame blank_frame() {
  Frame frame;
  for (auto& row : frame.cells) row.fill({' ', 0x1F});
  return frame;
}

TEST(Renderer, NothingChangedSendsNothing) {
  Frame same = blank_frame();
  EXPECT_EQ(render_changes(blank_frame(), same), "");
}

TEST(Renderer, ColoursTheTerminalAlreadyHasAreNotSentAgain) {
  Frame first = blank_frame();
  first.cells[0][0] = {'A', 0x1F};
  EXPECT_EQ(render_changes(blank_frame(), first), "\x1b[0;97;44mA\x1b[1;1H");
  EXPECT_EQ(first.pen, 0x1F);
  Frame second = first;
  second.cells[0][1] = {'B', 0x1F};
  second.cursor_column = 3;
  EXPECT_EQ(render_changes(first, second), "\x1b[1;2HB");
  EXPECT_EQ(second.pen, 0x1F);
  Frame full = second;
  render_full(full);
  EXPECT_EQ(full.pen, 0x1F);
}

TEST(Renderer, SendsOnlyChangedCellsWithMovesAndColoursWhenNeeded) {
  Frame wanted = blank_frame();
  wanted.cells[2][4] = {'A', 0x1E};
  wanted.cells[2][5] = {'B', 0x1E};
  wanted.cells[2][6] = {'C', 0x1F};
  wanted.cells[2][9] = {'D', 0x1F};
  wanted.cursor_row = 3;
  wanted.cursor_column = 11;
  EXPECT_EQ(render_changes(blank_frame(), wanted),
            "\x1b[3;5H\x1b[0;93;44mAB\x1b[0;97;44mC\x1b[3;10HD");
}

TEST(Renderer, CursorMovesAloneAndColumn81ShowsInColumn80) {
  Frame wanted = blank_frame();
  wanted.cursor_row = 25;
  wanted.cursor_column = 81;
  EXPECT_EQ(render_changes(blank_frame(), wanted), "\x1b[25;80H");
}

TEST(Renderer, LastCellOfScreenNeedsAnExplicitMoveAfterwards) {
  Frame wanted = blank_frame();
  wanted.cells[24][79] = {'Z', 0x4F};
  wanted.cells[24][78] = {'Y', 0x4F};
  EXPECT_EQ(render_changes(blank_frame(), wanted), "\x1b[25;79H\x1b[0;97;41mYZ\x1b[1;1H");
}

TEST(Renderer, CursorShapes) {
  Frame hidden = blank_frame();
  Frame underline = hidden;
  underline.cursor_shape = CursorShape::UNDERLINE;
  Frame block = hidden;
  block.cursor_shape = CursorShape::BLOCK;
  const struct {
    const char* what;
    platform::CursorSequences cursor;
    const char* hidden;
    const char* underline;
    const char* block;
  } cases[] = {
      {"built-in DEC forms", platform::dec_cursor_sequences(), "\x1b[?25l", "\x1b[4 q\x1b[?25h",
       "\x1b[2 q\x1b[?25h"},
      // The terminal's own, whatever they are.
      {"the terminal's",
       {"<hide>", "<underline>", "<block>", "<normal>"},
       "<hide>",
       "<underline>",
       "<block>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(render_changes(hidden, underline, c.cursor), c.underline) << c.what;
    EXPECT_EQ(render_changes(underline, block, c.cursor), c.block) << c.what;
    EXPECT_EQ(render_changes(block, hidden, c.cursor), c.hidden) << c.what;
    Frame whole = block;
    const std::string full = render_full(whole, c.cursor);
    EXPECT_TRUE(full.starts_with(std::string("\x1b[?7l") + c.hidden)) << c.what;
    EXPECT_TRUE(full.ends_with(c.block)) << c.what;
    EXPECT_TRUE(render_size_notice(24, 79, c.cursor).starts_with(c.hidden)) << c.what;
  }
}

TEST(Renderer, GlyphsAreCodePage437AsUtf8) {
  const struct {
    std::uint8_t code;
    const char* utf8;
  } cases[] = {{17, "\u25C4"},  {196, "\u2500"}, {217, "\u2518"}, {27, "\u2190"}, {7, "\u2022"},
               {127, "\u2302"}, {155, "\u00A2"}, {255, "\u00A0"}, {'A', "A"},     {0, " "}};
  for (const auto& c : cases) {
    Frame wanted = blank_frame();
    wanted.cells[0][0] = {c.code, 0x1F};
    EXPECT_EQ(render_changes(blank_frame(), wanted),
              std::string("\x1b[0;97;44m") + c.utf8 + "\x1b[1;1H")
        << int(c.code);
  }
}

TEST(Renderer, FullRepaintSetsModesAndPaintsEveryCell) {
  Frame wanted = blank_frame();
  wanted.cursor_row = 2;
  wanted.cursor_column = 3;
  const std::string bytes = render_full(wanted);
  std::string expected = "\x1b[?7l\x1b[?25l\x1b[0m\x1b[H\x1b[2J";
  for (int row = 1; row <= 25; ++row) {
    expected += "\x1b[" + std::to_string(row) + ";1H";
    if (row == 1) expected += "\x1b[0;97;44m";
    expected += std::string(80, ' ');
  }
  expected += "\x1b[2;3H\x1b[?25l";
  EXPECT_EQ(bytes, expected);
}

// The code points of UTF-8 text; a broken sequence gives 0xFFFFFFFF.
std::vector<char32_t> code_points(std::string_view text) {
  std::vector<char32_t> points;
  for (std::size_t index = 0; index < text.size();) {
    const auto first = static_cast<unsigned char>(text[index]);
    const std::size_t length = first < 0x80 ? 1 : first < 0xE0 ? 2 : first < 0xF0 ? 3 : 4;
    char32_t point = length == 1 ? first : first & (0x7F >> length);
    for (std::size_t more = 1; more < length; ++more) {
      const auto next = static_cast<unsigned char>(text[index + more]);
      if ((next & 0xC0) != 0x80) return {0xFFFFFFFF};
      point = (point << 6) | (next & 0x3F);
    }
    points.push_back(point);
    index += length;
  }
  return points;
}

// The text with the renderer's own sequences (ESC [ parameters final) taken out.
std::string without_own_sequences(std::string_view bytes) {
  std::string rest;
  for (std::size_t index = 0; index < bytes.size(); ++index) {
    if (bytes[index] != '\x1b') {
      rest += bytes[index];
      continue;
    }
    EXPECT_EQ(bytes.substr(index + 1, 1), "[") << "an ESC that is not ours at " << index;
    index += 2;
    while (index < bytes.size() &&
           std::string_view("0123456789;? ").find(bytes[index]) != std::string_view::npos) {
      ++index;
    }
    EXPECT_NE(std::string_view("HmJlhq").find(bytes[index]), std::string_view::npos)
        << "unexpected final byte at " << index;
  }
  return rest;
}

TEST(Renderer, HostileCellBytesReachTheTerminalOnlyAsGlyphs) {
  // ESC, CSI (0x9B), every C0 and C1 code, DEL: as data file or operator bytes.
  std::string hostile =
      "\x1b[2J\x1b]0;title\x07\x9b"
      "31m\x90q\x9c\x1bP\x1b\\\r\n\b\x7f";
  for (int code = 0; code < 32; ++code) hostile += static_cast<char>(code);
  for (int code = 0x80; code < 0xA0; ++code) hostile += static_cast<char>(code);
  Frame wanted = blank_frame();
  for (int index = 0; index < 25 * 80; ++index) {
    wanted.cells[index / 80][index % 80] = {
        static_cast<std::uint8_t>(hostile[index % hostile.size()]), 0x1F};
  }
  for (const std::string& bytes : {render_full(wanted), render_changes(blank_frame(), wanted)}) {
    const std::vector<char32_t> glyphs = code_points(without_own_sequences(bytes));
    std::size_t painted = 0;
    for (char32_t glyph : glyphs) {
      EXPECT_FALSE(glyph < 0x20 || (glyph >= 0x7F && glyph < 0xA0))
          << std::hex << static_cast<std::uint32_t>(glyph);
      ++painted;
    }
    EXPECT_GE(painted, 1900u);
  }
}

TEST(Renderer, SizeNoticeSaysWhatIsNeeded) {
  const std::string notice = render_size_notice(24, 79);
  EXPECT_NE(notice.find("80x25 or larger; this one is 79x24."), std::string::npos);
}

}  // namespace
}  // namespace kveltar

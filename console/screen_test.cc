// Tests of the screen model's writing rules.
#include "console/screen.h"

#include <gtest/gtest.h>

namespace kveltar {
namespace {

struct Place {
  int row;
  int column;
};

// Where the cursor ends after writing from a start place.
struct CursorCase {
  const char* name;
  Place start;
  std::string text;
  bool as_item;  // write_item, else write_chars
  Place end;
};

TEST(Screen, CursorAfterWriting) {
  const CursorCase cases[] = {
      {"ten chars in column 75 move to the next row", {3, 75}, std::string(10, 'x'), true, {4, 11}},
      {"ten chars in column 71 stay and end in 81", {3, 71}, std::string(10, 'x'), true, {3, 81}},
      {"number item in column 78 moves whole", {3, 78}, " 12 ", true, {4, 5}},
      {"80 chars in column 1 fill the row", {3, 1}, std::string(80, 'x'), true, {3, 81}},
      {"long item in column 1 runs across rows", {3, 1}, std::string(90, 'x'), true, {4, 11}},
      {"empty item in column 80 writes nothing", {3, 80}, "", true, {3, 80}},
      {"chars ignore the fit rule", {3, 75}, std::string(10, 'x'), false, {4, 5}},
      {"tab from column 1 goes to 9", {3, 1}, "\t", false, {3, 9}},
      {"tab from column 9 goes to 17", {3, 9}, "\t", false, {3, 17}},
      {"tab from column 80 goes to 81", {3, 80}, "\t", false, {3, 81}},
      {"tab from column 81 wraps then goes to 9", {3, 81}, "\t", false, {4, 9}},
      {"CR is a line end", {3, 40}, "\r", false, {4, 1}},
      {"LF is a line end", {3, 40}, "\n", false, {4, 1}},
      {"11 goes home", {3, 40}, "\x0b", false, {1, 1}},
      {"12 clears to home", {3, 40}, "\x0c", false, {1, 1}},
      {"28 right", {3, 40}, "\x1c", false, {3, 41}},
      {"28 stops at column 80", {3, 80}, "\x1c", false, {3, 80}},
      {"28 behind the row stays there", {3, 81}, "\x1c", false, {3, 81}},
      {"29 left", {3, 40}, "\x1d", false, {3, 39}},
      {"29 stops at column 1", {3, 1}, "\x1d", false, {3, 1}},
      {"30 up", {3, 40}, "\x1e", false, {2, 40}},
      {"30 stops at row 1", {1, 40}, "\x1e", false, {1, 40}},
      {"31 down", {3, 40}, "\x1f", false, {4, 40}},
      {"31 stays within row 24", {24, 40}, "\x1f", false, {24, 40}},
      {"beep does not move", {3, 40}, "\a", false, {3, 40}},
      {"80 chars on row 25 stay in column 81", {25, 1}, std::string(80, 'x'), true, {25, 81}},
      {"line end on row 24 stays on row 24", {24, 5}, "\r", false, {24, 1}},
      {"line end on row 25 goes to row 24", {25, 81}, "\r", false, {24, 1}},
  };
  for (const CursorCase& c : cases) {
    Screen screen;
    screen.move_cursor(c.start.row, c.start.column);
    if (c.as_item) {
      screen.write_item(c.text);
    } else {
      screen.write_chars(c.text);
    }
    EXPECT_EQ(screen.cursor_row(), c.end.row) << c.name;
    EXPECT_EQ(screen.cursor_column(), c.end.column) << c.name;
  }
}

TEST(Screen, AttributeFromColours) {
  const struct {
    int foreground, background, attribute;
  } cases[] = {{15, 1, 0x1F}, {15, 4, 0x4F}, {14, 1, 0x1E},
               {31, 1, 0x9F}, {7, 9, 0x17},  {16, 0, 0x80}};
  for (const auto& c : cases) {
    Screen screen;
    screen.set_colors(c.foreground, c.background);
    EXPECT_EQ(screen.attribute(), c.attribute) << c.foreground << " on " << c.background;
  }
}

// A screen with every row's first cell naming it, in colours 15 on 1, and a
// title bar on row 25 in 15 on 4.
class FilledScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    screen.set_colors(15, 1);
    screen.clear();
    for (int row = 1; row <= 24; ++row) screen.set_cell(row, 1, 'A' + row - 1, 0x1F);
    screen.set_colors(15, 4);
    screen.move_cursor(25, 1);
    screen.write_item(std::string(80, 'T'));
    screen.set_colors(14, 1);
  }
  Screen screen;
};

TEST_F(FilledScreen, TitleBarOnRow25DoesNotScroll) {
  EXPECT_EQ(screen.cell(1, 1).glyph, 'A');
  EXPECT_EQ(screen.cell(25, 80), (Cell{'T', 0x4F}));
  EXPECT_EQ(screen.cursor_column(), 81);
}

TEST_F(FilledScreen, LineEndOnRow24ScrollsRows1To24Only) {
  screen.move_cursor(24, 10);
  screen.line_end();
  EXPECT_EQ(screen.cell(1, 1).glyph, 'B');
  EXPECT_EQ(screen.cell(23, 1).glyph, 'X');
  EXPECT_EQ(screen.cell(24, 1), (Cell{' ', 0x1E})) << "new row in the current colours";
  EXPECT_EQ(screen.row_text(25), std::string(80, 'T'));
  EXPECT_EQ(screen.cursor_row(), 24);
}

TEST_F(FilledScreen, LineEndRightAfterTitleBarScrollsDialogue) {
  screen.line_end();
  EXPECT_EQ(screen.cell(1, 1).glyph, 'B');
  EXPECT_EQ(screen.row_text(25), std::string(80, 'T'));
  EXPECT_EQ(screen.cursor_row(), 24);
  EXPECT_EQ(screen.cursor_column(), 1);
}

TEST_F(FilledScreen, ClearBlanksRow25Too) {
  screen.clear();
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(screen.row_text(row), std::string(80, ' ')) << row;
  EXPECT_EQ(screen.cell(25, 80).attribute, 0x1E);
  EXPECT_EQ(screen.cursor_row(), 1);
  EXPECT_EQ(screen.cursor_column(), 1);
}

TEST_F(FilledScreen, FormFeedBlanksRows1To24Only) {
  screen.move_cursor(10, 10);
  screen.write_chars("\x0c");
  EXPECT_EQ(screen.row_text(1), std::string(80, ' '));
  EXPECT_EQ(screen.row_text(24), std::string(80, ' '));
  EXPECT_EQ(screen.row_text(25), std::string(80, 'T'));
}

TEST_F(FilledScreen, ControlCodesWriteNoCell) {
  screen.move_cursor(5, 1);
  screen.write_chars("\a\x1c\x1d\x1e\x1f");
  EXPECT_EQ(screen.cell(5, 1).glyph, 'E');
  EXPECT_EQ(screen.bell_count(), 1u);
}

TEST(Screen, OtherLowCodesAreGlyphs) {
  Screen screen;
  screen.set_colors(15, 1);
  screen.move_cursor(1, 1);
  const std::string codes = {
      0, 1, 6, 8, 14, 17, 27, 127, static_cast<char>(196), static_cast<char>(255)};
  screen.write_chars(codes);
  EXPECT_EQ(screen.row_text(1).substr(0, codes.size()), codes);
  EXPECT_EQ(screen.cursor_column(), 1 + static_cast<int>(codes.size()));
}

// Every code either shows as a glyph at the cursor or is one that acts on
// the screen: the line editor and the fuzz target rely on that one list.
TEST(Screen, ActsOnScreenNamesExactlyTheCodesThatShowNoGlyph) {
  for (int code = 0; code < 256; ++code) {
    Screen screen;
    screen.move_cursor(3, 3);
    screen.put_char(static_cast<std::uint8_t>(code));
    const bool shown = screen.cell(3, 3).glyph == code && screen.cursor_column() == 4;
    EXPECT_EQ(acts_on_screen(static_cast<std::uint8_t>(code)), !shown) << code;
  }
}

TEST(Screen, ItemFillingRowThenLineEndLeavesNoEmptyRow) {
  Screen screen;
  screen.write_item(std::string(80, 'x'));
  screen.line_end();
  screen.write_item("next");
  EXPECT_EQ(screen.row_text(2).substr(0, 4), "next");
}

TEST(Screen, ColoursChangeNothingWritten) {
  Screen screen;
  screen.set_colors(14, 1);
  screen.write_item("a");
  screen.set_colors(15, 4);
  screen.write_item("b");
  EXPECT_EQ(screen.cell(1, 1), (Cell{'a', 0x1E}));
  EXPECT_EQ(screen.cell(1, 2), (Cell{'b', 0x4F}));
}

TEST(Screen, TeletypeKeepsCellColoursAndScrollsWholeScreen) {
  Screen screen;
  screen.set_colors(15, 4);
  screen.move_cursor(25, 1);
  screen.write_item("title");
  screen.set_colors(15, 1);
  screen.move_cursor(25, 1);
  for (char byte : std::string("ab\bc\r\nx")) screen.teletype_char(byte);
  EXPECT_EQ(screen.row_text(24).substr(0, 5), "actle");
  EXPECT_EQ(screen.cell(24, 1).attribute, 0x4F);
  EXPECT_EQ(screen.cell(25, 1).glyph, 'x');
  EXPECT_EQ(screen.cursor_row(), 25);
  EXPECT_EQ(screen.cursor_column(), 2);
}

}  // namespace
}  // namespace kveltar

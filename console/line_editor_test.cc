// Tests of the line editor: keys in, the line and the screen out.
#include "console/line_editor.h"

#include <gtest/gtest.h>

#include <vector>

#include "console/colors.h"
#include "console/console.h"
#include "console/key_table.h"
#include "testing/fake_terminal.h"
#include "testing/throwing_program_end.h"

namespace kveltar {
namespace {

// What a terminal sends for each key. A lone ESC is also the first byte of most of the others, so
// how the bytes are split into chunks decides what a test types.
const std::string ESC = "\x1b";
const std::string HOME = "\x1b[H";
const std::string END = "\x1b[F";
const std::string LEFT = "\x1b[D";
const std::string RIGHT = "\x1b[C";
const std::string UP = "\x1b[A";
const std::string PAGE_DOWN = "\x1b[6~";
const std::string INS = "\x1b[2~";
const std::string DEL = "\x1b[3~";
// In this and the next two, the 5 means Ctrl: 1 plus the Ctrl bit 4.
const std::string CTRL_LEFT = "\x1b[1;5D";
const std::string CTRL_RIGHT = "\x1b[1;5C";
const std::string CTRL_END = "\x1b[1;5F";
const std::string F1 = "\x1bOP";
// The byte 0x7f is expected to act as Backspace, erasing before the cursor, while Del is the
// three-byte-and-tilde form above and erases at the cursor.
const std::string BACKSPACE = "\x7f";

// A console on a fake terminal at row 5, column 1, colours 15 on 1.
class LineEditorTest : public ::testing::Test {
 protected:
  // The row 5 and column 1 set here are what the screen checks below count from.
  void SetUp() override {
    console.init_console();
    console.move_cursor(5, 1);
  }
  // Types the chunks (each arriving apart) and reads the line.
  std::string read(const std::vector<std::string>& chunks) {
    // All chunks are queued before reading starts, so they must include an Enter: the editor
    // returns a line on no other key.
    for (const std::string& chunk : chunks) terminal.type(chunk);
    return console.read_line();
  }
  // Declared before the console, which is built on it: members are constructed in this order and
  // destroyed in reverse, so the terminal outlives the console.
  platform::FakeTerminal terminal;
  Console console{terminal};
};

// The rows share one console and run in order, each starting on the line that the Enter of the row
// before made.
TEST_F(LineEditorTest, EditingKeys) {
  const struct {
    const char* name;
    // An ESC in a chunk of its own is the Esc key; with bytes behind it in the same chunk it may
    // begin a sequence or an Alt combination. A literal is broken after a \x escape when a hex
    // digit follows, as in \xc3 before b, because the escape would swallow that digit.
    std::vector<std::string> chunks;
    // The line comes back in code page 437, so é typed as the bytes c3 a9 is expected as the
    // single byte 82.
    std::string line;
    // A refused character beeps once however many bytes it has, but bytes that form no character
    // beep one by one: euro sign and emoji give 2, the eleven stray bytes give 11. A Tab is
    // refused whole: at 250 characters it needs 6 spaces, 256 is over the limit, and it beeps
    // once.
    unsigned beeps;
  } cases[] = {
      {"Enter at once", {"\r"}, "", 0},
      {"spaces kept", {"  ab  \r"}, "  ab  ", 0},
      {"overwrite", {"abc" + LEFT + LEFT + "X\r"}, "aXc", 0},
      {"overwrite extends at the end", {"abc" + LEFT + "XYZ\r"}, "abXYZ", 0},
      {"insert", {"abc" + LEFT + LEFT + INS + "XY\r"}, "aXYbc", 0},
      {"a cursor key ends insert mode", {"abc" + INS + LEFT + "X\r"}, "abX", 0},
      {"Ins twice is overwrite", {"abc" + HOME + INS + INS + "X\r"}, "Xbc", 0},
      {"typing keeps insert mode",
       {"ac" + LEFT + INS + "b" + BACKSPACE + "b" + DEL + "c\r"},
       "abc",
       0},
      {"Backspace", {"abc" + LEFT + BACKSPACE + "\r"}, "ac", 0},
      {"Backspace at the start does nothing", {"a" + HOME + BACKSPACE + "\r"}, "a", 0},
      {"Del", {"abc" + HOME + DEL + "\r"}, "bc", 0},
      {"Del at the end does nothing", {"abc" + DEL + "\r"}, "abc", 0},
      {"Home and End", {"bc" + HOME + INS + "a" + END + "d\r"}, "abcd", 0},
      {"Right stops at the end", {"ab" + HOME + RIGHT + RIGHT + RIGHT + "c\r"}, "abc", 0},
      {"Left stops at the start", {"b" + LEFT + LEFT + "a\r"}, "a", 0},
      {"Tab to a multiple of 8", {"ab\tc\r"}, "ab      c", 0},
      {"Tab at a multiple of 8 gives 8", {"12345678\t.\r"}, "12345678        .", 0},
      {"Tab in insert mode", {"abc" + HOME + INS + "\t\r"}, "        abc", 0},
      {"Tab overwrites", {"abcdefghij" + HOME + RIGHT + "\t\r"}, "a       ij", 0},
      {"Ctrl-Left to the word start", {"one two" + CTRL_LEFT + "X\r"}, "one Xwo", 0},
      {"Ctrl-Left over signs", {"one, two" + CTRL_LEFT + CTRL_LEFT + "X\r"}, "Xne, two", 0},
      {"Ctrl-Right to the next word", {"one, two" + HOME + CTRL_RIGHT + "X\r"}, "one, Xwo", 0},
      {"Ctrl-Right past the last word",
       {"ab cd" + HOME + CTRL_RIGHT + CTRL_RIGHT + "!\r"},
       "ab cd!",
       0},
      {"Esc erases the line", {"abc", ESC, "d\r"}, "d", 0},
      {"Esc ends insert mode", {"abc" + INS, ESC, "d" + HOME + "X\r"}, "X", 0},
      {"Ctrl-End erases to the end", {"abcdef" + HOME + RIGHT + RIGHT + CTRL_END + "\r"}, "ab", 0},
      {"F1 ignored", {"a" + F1 + "b\r"}, "ab", 0},
      {"Up refused", {"a" + UP + "b\r"}, "ab", 1},
      {"Page Down refused", {PAGE_DOWN + "\r"}, "", 1},
      {"Alt and Ctrl combinations refused",
       {"\x1b[1;3D"
        "a"
        "\x1b[1;5A\r"},
       "a",
       2},
      {"Ctrl-2 refused", {std::string(1, '\0') + "\r"}, "", 1},
      {"screen control codes refused", {"\a\n\x0b\x0c\x1c\x1d\x1e\x1f\r"}, "", 8},
      {"other control characters taken", {"\x01\x02\x1a\r"}, "\x01\x02\x1a", 0},
      {"bytes that are no UTF-8 character refused",
       {"a\x80\xff\xc3"
        "b\xe0\x83\xa9\xc0\x80\xed\xa0\x80\r"},
       "ab",
       11},
      {"a character split across reads", {"caf\xc3", "\xa9\r"}, "caf\x82", 0},
      {"a sequence that is no key ignored", {"a\x1b[200~b\r"}, "ab", 0},
      {"UTF-8 of a code page 437 glyph", {"caf\xc3\xa9\r"}, "caf\x82", 0},
      {"é, ñ and ½ taken", {"\xc3\xa9\xc3\xb1\xc2\xbd\r"}, "\x82\xa4\xab", 0},
      {"euro sign and emoji refused",
       {"a\xe2\x82\xac"
        "b\xf0\x9f\x98\x80\r"},
       "ab",
       2},
      {"Esc with a letter: the line erased, then the letter", {"abc", "\x1bxy\r"}, "xy", 0},
      {"Esc with a letter in insert mode",
       {"ab" + LEFT + INS +
        "\x1bx"
        "c" +
        HOME + "X\r"},
       "Xc",
       0},
      {"Esc twice together erases", {"abc\x1b\x1b", "d\r"}, "d", 0},
      {"Esc with Enter: the line erased, then ended", {"abc\x1b\r"}, "", 0},
      {"Alt-Up, Alt-Left, Alt-F1 refused",
       {"a\x1b\x1b[A"
        "\x1b[1;3D"
        "\x1b\x1bOP"
        "b\r"},
       "ab",
       3},
      {"Esc typed slowly before a letter erases", {"ab", ESC, "x\r"}, "x", 0},
      {"255 characters", {std::string(255, 'x') + "\r"}, std::string(255, 'x'), 0},
      {"the 256th refused", {std::string(256, 'x') + "\r"}, std::string(255, 'x'), 1},
      {"insert at the limit refused",
       {std::string(255, 'x') + HOME + INS + "y\r"},
       std::string(255, 'x'),
       1},
      {"overwrite at the limit allowed",
       {std::string(255, 'x') + HOME + "y\r"},
       "y" + std::string(254, 'x'),
       0},
      {"Tab past the limit refused", {std::string(250, 'x') + "\t\r"}, std::string(250, 'x'), 1},
  };
  for (const auto& c : cases) {
    // The bell count runs on through all rows, so only the difference belongs to this one.
    const unsigned beeps_before = console.screen().bell_count();
    EXPECT_EQ(read(c.chunks), c.line) << c.name;
    EXPECT_EQ(console.screen().bell_count() - beeps_before, c.beeps) << c.name;
    // Input left over would be read as the start of the next row's line.
    EXPECT_FALSE(terminal.has_input()) << c.name;
  }
}

TEST_F(LineEditorTest, EchoesAfterThePromptInCurrentColours) {
  console.set_colors(YELLOW, BLUE);
  console.write_text("Model? ");
  console.set_colors(BRIGHT_WHITE, BLUE);
  EXPECT_EQ(read({"abc\r"}), "abc");
  // The prompt takes columns 1-7 and the input 8-10; the eleventh character checks that nothing
  // follows it.
  EXPECT_EQ(console.screen().row_text(5).substr(0, 11), "Model? abc ");
  // The attribute is background times 16 plus foreground: 0x1E is yellow 14 on blue 1, and the
  // typed text below has 15 for its foreground.
  EXPECT_EQ(console.screen().cell(5, 1).attribute, 0x1E);
  EXPECT_EQ(console.screen().cell(5, 8), (Cell{'a', 0x1F}));
  EXPECT_EQ(console.screen().cursor_row(), 6);
  EXPECT_EQ(console.screen().cursor_column(), 1);
  EXPECT_EQ(console.screen().cursor_shape(), CursorShape::HIDDEN);
}

// Ctrl-End shortens the line from 6 characters to 1, so the redraw must run to the old length and
// write blanks in columns 2-6, or "bcdef" would stay on the screen.
TEST_F(LineEditorTest, ErasedCharactersAreBlanked) {
  read({"abcdef" + HOME + RIGHT + CTRL_END + "\r"});
  EXPECT_EQ(console.screen().row_text(5).substr(0, 7), "a      ");
}

TEST_F(LineEditorTest, CursorShapeFollowsTheMode) {
  terminal.type("a");
  terminal.type(INS);
  terminal.type("\r");
  // Drops what the setup sent, so the searches below see only the output of this read.
  terminal.clear_output();
  console.read_line();
  const std::string& out = terminal.output();
  const auto underline = out.find("\x1b[4 q\x1b[?25h");
  const auto block = out.find("\x1b[2 q\x1b[?25h");
  // Searched from the end, since the last hide is the one that decides how the input leaves the
  // cursor.
  const auto hidden = out.rfind("\x1b[?25l");
  ASSERT_NE(underline, std::string::npos);
  ASSERT_NE(block, std::string::npos);
  ASSERT_NE(hidden, std::string::npos);
  EXPECT_LT(underline, block);
  EXPECT_LT(block, hidden);
  // The hide sequence is 6 bytes long. A frame sends the cursor shape after its cells and cursor
  // move, so the hide can be the very last thing.
  EXPECT_EQ(hidden + 6, out.size()) << "the input ends with the cursor hidden";
}

// The input starts at column 77, so 0-3 fill row 24. The cursor then waits at column 81 without
// scrolling, and only the 4 needs a new row and scrolls the dialogue.
TEST_F(LineEditorTest, LineRunsPastColumn80AndScrolls) {
  console.move_cursor(24, 75);
  console.write_text("? ");
  EXPECT_EQ(read({"0123456789\r"}), "0123456789");
  // The line ran onto a new row 24 (one scroll), then Enter scrolled once more.
  EXPECT_EQ(console.screen().row_text(22).substr(74), "? 0123");
  EXPECT_EQ(console.screen().row_text(23).substr(0, 7), "456789 ");
  EXPECT_EQ(console.screen().cursor_row(), 24);
  EXPECT_EQ(console.screen().cursor_column(), 1);
}

// After 80 characters the cursor stands at column 81 of row 5, not at column 1 of row 6, so Enter
// leads to row 6 and not to row 7.
TEST_F(LineEditorTest, LineFillingItsRowLeavesNoEmptyRowOnEnter) {
  EXPECT_EQ(read({std::string(80, 'x') + "\r"}), std::string(80, 'x'));
  EXPECT_EQ(console.screen().cursor_row(), 6);
  EXPECT_EQ(console.screen().cursor_column(), 1);
}

// The 100 characters cover rows 5 and 6. Enter first moves the cursor behind the text; ending the
// line from Home would leave it on row 6, in the rest of the text.
TEST_F(LineEditorTest, EnterInTheMiddleEndsBelowTheWholeLine) {
  EXPECT_EQ(read({std::string(100, 'x') + HOME + "\r"}), std::string(100, 'x'));
  EXPECT_EQ(console.screen().cursor_row(), 7);
}

TEST_F(LineEditorTest, CtrlCAndBreakEndThroughTheBreakPath) {
  for (bool by_signal : {false, true}) {
    terminal.type("ab" + LEFT);
    if (by_signal) {
      terminal.press_break();
    } else {
      terminal.type("\x03");
    }
    // The first round leaves the cursor behind its text, so the second needs it put back to start
    // at column 1 again.
    console.move_cursor(5, 1);
    const auto ended = program_end_of([&] { console.read_line(); });
    // Stops the test here if the program did not end, because the next line reads the value.
    ASSERT_TRUE(ended.has_value());
    EXPECT_EQ(ended->kind, ProgramEnded::Kind::BREAK);
    EXPECT_EQ(console.screen().row_text(5).substr(0, 3), "ab ");
    // Left had put the cursor on the b, at column 2; the break moves it to the end of the text.
    EXPECT_EQ(console.screen().cursor_column(), 3) << "the break notice goes behind the text";
    EXPECT_EQ(console.screen().cursor_shape(), CursorShape::HIDDEN);
  }
}

TEST_F(LineEditorTest, TypedTextIsOnTheTerminalBeforeTheBreak) {
  terminal.type("abc");
  terminal.type("\x03");
  // Cleared after the typing but before the read, so "abc" can only be found if the read itself
  // sent it.
  terminal.clear_output();
  program_end_of([&] { console.read_line(); });
  // The letters can be searched as one run even when drawn key by key: no cursor move or colour
  // goes out between neighbouring cells of the same attribute.
  EXPECT_NE(terminal.output().find("abc"), std::string::npos);
}

}  // namespace
}  // namespace kveltar

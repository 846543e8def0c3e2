// What the operator types and what a data file holds reaches the terminal
// only as glyphs: control bytes and escape sequences cannot move the cursor
// or change the terminal's state.
#include <gtest/gtest.h>

#include "tests/e2e/faked_clock.h"
#include "tests/e2e/harness.h"

namespace e2e {
namespace {

using GlyphTest = ProgramTest;

// Typed as the model: escape sequences (cleared screen, cursor moved,
// colours, a C1 CSI as UTF-8) and the control codes that would act on the
// screen (bell, cursor keys 11, 12, 28-31) among letters and codes shown as
// glyphs (1 and 14). The sequences are swallowed as unknown keys, the
// acting codes and U+009B (no code page 437 character) are refused; 1 and
// 14 stay.
const std::string TYPED_MODEL =
    "A\x01\x1b[2JB\x0b\x0c\x1b[5;1HC\x1c\x1d\x1e\x1f\x1b[31mD\x07\x0e"
    "E\xc2\x9b"
    "2J";
const std::string MODEL =
    "A\x01"
    "BCD\x0e"
    "E2J";
const std::string MODEL_GLYPHS = "A☺BCD♫E2J";

// Typed as the description: the alternate screen and a hidden cursor as
// sequences, swallowed, then ESC ( 0 (line-drawing characters), whose ESC is
// the Esc key, which erases the line, and ( and 0 characters.
const std::string TYPED_DESCRIPTION = "X\x1b[?1049hY\x1b[?25lZ\x1b(0Wq";
const std::string DESCRIPTION = "(0Wq";

// Data lines that would clear the screen, home the cursor, set the title,
// switch to the alternate screen and scroll, were they sent to the terminal.
const std::string DATA_LINES[] = {
    "\x1b[2J\x1b[H\x1b]0;taken over\x07",
    "\x1b[?1049h\x1b[?25l\x9b"
    "2J\f\v\x1c\x1d\x1e\x1f\x0e\x1b(0",
    "\n\n\n\n\x1b[10;10Hend",
};

std::string data_file() {
  std::string bytes;
  for (const std::string& line : DATA_LINES) bytes += line + "\r\n";
  return bytes;
}

TEST_F(GlyphTest, TypedAndDataControlBytesAreOnlyGlyphs) {
  EmulatedPrinter printer(dir_);
  const FakedClock clock(dir_);
  start(printer.device(), clock.environment(), data_file());
  const std::string title = terminal_.title();
  answer("1", "make and model: ");
  terminal_.type(TYPED_MODEL);
  Snapshot shot;
  ASSERT_TRUE(
      terminal_.wait_until([](const Snapshot& s) { return s.row(12).ends_with("2J"); }, &shot))
      << shot.dump();
  EXPECT_EQ(shot.row(12), "Please specify printer make and model: " + MODEL_GLYPHS) << shot.dump();
  EXPECT_EQ(shot.row(10), "Loading Data . . . Done!");
  EXPECT_TRUE(shot.row(25).starts_with("Trelvantine: Tessary Printers Speed Test"));
  EXPECT_EQ(shot.cursor_row, 12);
  EXPECT_EQ(shot.cursor_column, 40 + 9);
  terminal_.press({"Enter"});
  answer("n", "Press [Ins] key for ASCII 0.");
  terminal_.type("a");
  terminal_.press({"End"});
  ASSERT_TRUE(terminal_.wait_for_text("Enter Description of Special Feature: "));
  terminal_.type(TYPED_DESCRIPTION);
  ASSERT_TRUE(
      terminal_.wait_until([](const Snapshot& s) { return s.row(11).ends_with("Wq"); }, &shot))
      << shot.dump();
  EXPECT_EQ(shot.row(11), "Enter Description of Special Feature: " + DESCRIPTION) << shot.dump();
  EXPECT_FALSE(shot.alternate_screen);
  EXPECT_TRUE(shot.cursor_visible);
  terminal_.press({"Enter"});
  ASSERT_TRUE(terminal_.wait_for_text(START_PROMPT_END));
  clock.set(START_TIME);
  start_run();

  // The data lines went to the printer only; the screen stands as it should.
  std::string printed = "a";
  for (const std::string& line : DATA_LINES) printed += "a" + line + "\r\n";
  printed += "\a\r\n";
  ASSERT_TRUE(printer.wait_for_bytes(printed.size()));
  EXPECT_EQ(printer.bytes(), printed);
  shot = terminal_.snapshot();
  EXPECT_EQ(shot.row(2), "The computer will start the clock. The printer's horn") << shot.dump();
  EXPECT_EQ(shot.row(12), ". . . Running!");
  EXPECT_EQ(shot.row(15), "Remember . . . press a key to stop the clock . . .");
  EXPECT_TRUE(shot.row(25).starts_with("Trelvantine: Tessary Printers Speed Test"));

  clock.set(STOP_TIME_150_50);
  shot = stop_run();
  EXPECT_EQ(shot.row(3), "       Throughput report for: [" + MODEL_GLYPHS + "]") << shot.dump();
  EXPECT_EQ(shot.row(4), "             Special feature: [" + DESCRIPTION + "]");
  EXPECT_EQ(shot.row(5), "      Special feature string: [ 97 ]");
  EXPECT_EQ(shot.row(9), "            ***  Performance Statistics  ***");
  EXPECT_EQ(shot.row(11), "     Elapsed time:           150.50 seconds.");
  EXPECT_EQ(shot.row(23), "Hit any key to continue . . .");
  EXPECT_TRUE(shot.row(25).starts_with("Trelvantine: Tessary Printers Speed Test"));
  EXPECT_EQ(shot.color(25, 1), (CellColors{15, 4, false}));
  EXPECT_FALSE(shot.alternate_screen);
  EXPECT_EQ(terminal_.title(), title);
  // The printer, unlike the screen, gets the model's bytes as they are.
  ASSERT_TRUE(printer.wait_for_bytes(printed.size() + 150));  // through the model line
  EXPECT_NE(printer.bytes().find("[" + MODEL + "]"), std::string::npos);

  terminal_.press({"Space"});
  EXPECT_EQ(terminal_.wait_for_exit(), EXIT_NORMAL);
  expect_terminal_given_back(terminal_);
}

}  // namespace
}  // namespace e2e

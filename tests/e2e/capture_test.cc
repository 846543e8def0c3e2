// The special-feature capture through the real keyboard decoding.
#include <gtest/gtest.h>

#include "tests/e2e/harness.h"

namespace e2e {
namespace {

class Capture : public ProgramTest {
 protected:
  void SetUp() override {
    start(printer_.device());
    reach_capture("N");
  }

  // Waits until row 10 shows exactly the echo.
  void expect_echo(const std::string& echo) {
    Snapshot shot;
    EXPECT_TRUE(terminal_.wait_until([&](const Snapshot& s) { return s.row(10) == echo; }, &shot))
        << shot.dump();
  }

  EmulatedPrinter printer_{dir_};
};

TEST_F(Capture, ScreenAndEchoOfEscE) {
  Snapshot shot = terminal_.snapshot();
  const char* rows[] = {"",
                        "Enter the printer's special feature command sequence characters",
                        "by pressing the keystrokes you wish to transmit to the printer.",
                        "These command sequence characters can be found in the printer manual.",
                        "",
                        "NOTES: Press [End] key when done.",
                        "       Press [Home] key to re-start.",
                        "       Press [Ins] key for ASCII 0.",
                        ""};
  for (int row = 1; row <= 9; ++row) EXPECT_EQ(shot.row(row), rows[row - 1]) << shot.dump();
  EXPECT_EQ(shot.color(2, 1), (CellColors{14, 1, false}));
  EXPECT_TRUE(shot.row(25).starts_with("Trelvantine: Tessary Printers Speed Test"));
  // Esc and E apart, as typed by hand.
  terminal_.press({"Escape"});
  expect_echo("[ 27 ]");
  terminal_.type("E");
  expect_echo("[ 27 ][ 69 ]");
  EXPECT_EQ(terminal_.snapshot().color(10, 1), (CellColors{15, 1, false}));
  terminal_.press({"End"});
  ASSERT_TRUE(terminal_.wait_for_text("Enter Description of Special Feature: "));
  shot = terminal_.snapshot();
  EXPECT_EQ(shot.row(11), "Enter Description of Special Feature:") << shot.dump();
  EXPECT_EQ(shot.color(11, 1), (CellColors{14, 1, false}));
}

// Nothing typed is lost: Esc and a letter together (as tmux sends Alt-E,
// and Esc then E typed within its escape time) are 27 and 69; a sequence
// that is no key (F12) is its bytes; cursor keys and keys with Alt that are
// no character leave no trace.
TEST_F(Capture, EscWithALetterAndSequencesThatAreNoKeyAreTheirBytes) {
  terminal_.press({"M-E", "Up", "M-Up", "M-Left"});
  expect_echo("[ 27 ][ 69 ]");
  terminal_.press({"F12"});
  expect_echo("[ 27 ][ 69 ][ 27 ][ 91 ][ 50 ][ 52 ][ 126 ]");
  terminal_.press({"End"});
  ASSERT_TRUE(terminal_.wait_for_text("Enter Description of Special Feature: "));
  answer("Bold", "] key to begin test . . .");
  ASSERT_TRUE(printer_.wait_for_bytes(7));
  EXPECT_EQ(printer_.bytes(),
            "\x1b"
            "E\x1b[24~");
}

TEST_F(Capture, HomeRestartsInsAddsNulOtherKeysLeaveNoTrace) {
  terminal_.type("ab");
  expect_echo("[ 97 ][ 98 ]");
  terminal_.press({"Home"});
  expect_echo("");
  terminal_.press({"Left", "Up", "DC", "F1", "PPage", "NPage", "IC"});
  expect_echo("[ 0 ]");
  terminal_.press({"BSpace", "Enter", "Tab"});
  expect_echo("[ 0 ][ 8 ][ 13 ][ 9 ]");
  terminal_.press({"End"});
  ASSERT_TRUE(terminal_.wait_for_text("Enter Description of Special Feature: "));
  terminal_.press({"Enter"});  // an empty description is asked again
  Snapshot shot;
  ASSERT_TRUE(terminal_.wait_until(
      [](const Snapshot& s) { return s.row(12) == "Enter Description of Special Feature:"; },
      &shot))
      << shot.dump();
  terminal_.type("Bold");
  terminal_.press({"Enter"});
  ASSERT_TRUE(terminal_.wait_for_text("] key to begin test . . ."));
  // The sequence went to the printer once, at the preparation.
  ASSERT_TRUE(printer_.wait_for_bytes(5));
  EXPECT_EQ(printer_.bytes(), std::string("\0\b\r\n\t", 5));
}

}  // namespace
}  // namespace e2e

// Keys the PC keyboard cannot type, through the real terminal: keys with
// Alt that are no character (tmux sends Alt-Up as Esc [ 1 ; 3 A), Ctrl and
// F keys without a role, and characters outside code page 437 are refused
// with a beep in line inputs and ignored by the capture. Esc and a letter
// together (tmux sends Alt-x as Esc x, as it does Esc and x typed within
// its escape time) are Esc, then the letter; é, ñ, ½ keep working.
#include <gtest/gtest.h>

#include "tests/e2e/faked_clock.h"
#include "tests/e2e/harness.h"

namespace e2e {
namespace {

constexpr char MODEL_PROMPT[] = "Please specify printer make and model: ";
constexpr char DESCRIPTION_PROMPT[] = "Enter Description of Special Feature: ";

class Keys : public ProgramTest {
 protected:
  // Waits for the terminal's bell.
  bool wait_for_bell() {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!terminal_.take_bell()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(20ms);
    }
    return true;
  }

  // Waits until the printer has received the text.
  bool wait_for_printed(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (printer_.bytes().find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(20ms);
    }
    return true;
  }

  EmulatedPrinter printer_{dir_};
  FakedClock clock_{dir_};
};

TEST_F(Keys, KeysWithoutACodeAreRefusedOrIgnoredAndEscWithALetterIsBoth) {
  start(printer_.device(), clock_.environment(), "Line\r\n");
  answer("1", "make and model: ");

  // The line input: each refused key beeps and leaves the line as it was.
  terminal_.type("Acme");
  expect_row(12, std::string(MODEL_PROMPT) + "Acme");
  EXPECT_FALSE(terminal_.take_bell());
  for (const std::string key : {"M-Up", "M-Home", "M-F1", "C-M-Up", "C-F1"}) {
    terminal_.press({key});
    EXPECT_TRUE(wait_for_bell()) << key;
  }
  for (const std::string character : {"€", "😀"}) {
    terminal_.type(character);
    EXPECT_TRUE(wait_for_bell()) << character;
  }
  terminal_.type(" é ñ ½");
  expect_row(12, std::string(MODEL_PROMPT) + "Acme é ñ ½");
  EXPECT_FALSE(terminal_.take_bell());
  terminal_.press({"Enter"});
  answer("n", "Press [Ins] key for ASCII 0.");

  // The capture: keys with Alt and the euro sign leave no trace; Esc and x
  // together are the byte 27, then 120.
  terminal_.press({"M-Up"});
  terminal_.type("€");
  terminal_.press({"M-Home"});
  terminal_.press({"M-x"});
  expect_row(10, "[ 27 ][ 120 ]");
  EXPECT_FALSE(terminal_.take_bell());
  terminal_.press({"End"});
  ASSERT_TRUE(terminal_.wait_for_text(DESCRIPTION_PROMPT));

  // Esc typed apart from the letters after it erases the line, and so does
  // Esc together with a letter, which is then typed.
  terminal_.type("Old");
  expect_row(11, std::string(DESCRIPTION_PROMPT) + "Old");
  terminal_.press({"Escape"});
  expect_row(11,
             std::string(DESCRIPTION_PROMPT).substr(0, std::string(DESCRIPTION_PROMPT).size() - 1));
  terminal_.type("Older");
  expect_row(11, std::string(DESCRIPTION_PROMPT) + "Older");
  terminal_.press({"M-N"});
  expect_row(11, std::string(DESCRIPTION_PROMPT) + "N");
  terminal_.type("ew ½");
  expect_row(11, std::string(DESCRIPTION_PROMPT) + "New ½");
  terminal_.press({"Enter"});
  ASSERT_TRUE(terminal_.wait_for_text(START_PROMPT_END));

  clock_.set(START_TIME);
  start_run();
  clock_.set(STOP_TIME_150_50);
  const Snapshot report = stop_run();
  EXPECT_EQ(report.row(3), "       Throughput report for: [Acme é ñ ½]") << report.dump();
  EXPECT_EQ(report.row(4), "             Special feature: [New ½]");
  EXPECT_EQ(report.row(5), "      Special feature string: [ 27 ][ 120 ]");

  // The printer gets the code page 437 codes of what the screen shows.
  const std::string printed_model = "[Acme \x82 \xa4 \xab]";
  ASSERT_TRUE(wait_for_printed(printed_model)) << printer_.bytes();
  EXPECT_TRUE(printer_.bytes().starts_with("\x1bx\x1bxLine\r\n"));
  EXPECT_NE(printer_.bytes().find("[New \xab]"), std::string::npos);
  terminal_.press({"Space"});
  EXPECT_EQ(terminal_.wait_for_exit(), EXIT_NORMAL);
}

}  // namespace
}  // namespace e2e

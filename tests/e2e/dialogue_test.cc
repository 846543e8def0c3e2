// The dialogue of the first screen, its re-asking rules, the break and the
// terminal given back, driven through a real terminal.
#include <ctime>

#include <gtest/gtest.h>

#include "tests/e2e/harness.h"

namespace e2e {
namespace {

constexpr CellColors YELLOW_ON_BLUE{14, 1, false};
constexpr CellColors WHITE_ON_BLUE{15, 1, false};
constexpr CellColors WHITE_ON_RED{15, 4, false};

// Today's date as the title bar shows it.
std::string today_text() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // The date takes 10 characters and the closing null, which fits the 16 bytes.
  char text[16];
  std::strftime(text, sizeof text, "%m-%d-%Y", &local);
  return text;
}

// The menu offers both sample texts; the normal one is the harness's test text.
class Dialogue : public ProgramTest {
 protected:
  void SetUp() override {
    // The copy comes first because start() then writes its own test text over KVELTARN.ASC; the
    // other order would leave the shipped letter there.
    dir_.copy_sample_texts();
    start(printer_.device());
  }

  // The base class's members are built before this one and destroyed after it, so the folder
  // exists for the printer's whole life.
  EmulatedPrinter printer_{dir_};
};

TEST_F(Dialogue, FirstScreenRowsAndColours) {
  answer("1", "Please specify printer make and model: ");
  answer("Model X", "Is this a Laser Printer? (Y/N) ");
  terminal_.type("n");
  Snapshot shot;
  ASSERT_TRUE(
      terminal_.wait_until([](const Snapshot& s) { return s.row(14).ends_with("n"); }, &shot));
  const std::string title =
      "Trelvantine: Tessary Printers Speed Test" + std::string(30, ' ') + today_text();
  const struct {
    int row;
    std::string text;
  } rows[] = {
      {1, ""},
      {2, ""},
      {3, ""},
      {4, ""},
      {5, "Printer Speed Test Data Files"},
      {6, "  1. Normal width letter"},
      {7, "  2. Wide carriage letter"},
      {8, "Select printer speed test data file: 1"},
      {9, ""},
      {10, "Loading Data . . . Done!"},
      {11, ""},
      {12, "Please specify printer make and model: Model X"},
      {13, ""},
      {14, "Is this a Laser Printer? (Y/N) n"},
      {15, ""},
      {25, title},
  };
  for (const auto& expected : rows) EXPECT_EQ(shot.row(expected.row), expected.text) << shot.dump();
  EXPECT_EQ(shot.color(5, 1), YELLOW_ON_BLUE);
  EXPECT_EQ(shot.color(8, 1), YELLOW_ON_BLUE);
  EXPECT_EQ(shot.color(8, 38), WHITE_ON_BLUE);  // the typed answer
  EXPECT_EQ(shot.color(10, 1), YELLOW_ON_BLUE);
  EXPECT_EQ(shot.color(12, 40), WHITE_ON_BLUE);
  EXPECT_EQ(shot.color(14, 1), YELLOW_ON_BLUE);
  EXPECT_EQ(shot.color(1, 1).background, 1);  // the whole screen is blue
  EXPECT_EQ(shot.color(20, 80).background, 1);
  for (int column : {1, 40, 80}) EXPECT_EQ(shot.color(25, column), WHITE_ON_RED) << column;
  EXPECT_TRUE(shot.cursor_visible);  // inside the line input
  EXPECT_FALSE(shot.alternate_screen);
}

TEST_F(Dialogue, RejectedAnswersAreAskedAgainOnTheNextRow) {
  // The answer must match as typed: neither a leading space nor a leading zero is dropped. The
  // four refusals use rows 8 to 11, and the accepted 2 lands on row 12.
  for (const std::string rejected : {" 1", "01", "", "one"}) {
    answer(rejected, "Select printer speed test data file: ");
  }
  answer("2", "Please specify printer make and model: ");
  // An empty model is refused, but a single space counts as one.
  answer("", "Please specify printer make and model: ");
  answer(" ", "Is this a Laser Printer? (Y/N) ");
  for (const std::string rejected : {"x", "", " y", "1"}) {
    answer(rejected, "Is this a Laser Printer? (Y/N) ");
  }
  const Snapshot shot = terminal_.snapshot();
  const std::string menu = "Select printer speed test data file:";
  // One space ends the prompt and the other was typed. Rows come without trailing spaces, which is
  // why the empty answer on row 10 shows the bare prompt.
  EXPECT_EQ(shot.row(8), menu + "  1") << shot.dump();
  EXPECT_EQ(shot.row(9), menu + " 01");
  EXPECT_EQ(shot.row(10), menu);
  EXPECT_EQ(shot.row(11), menu + " one");
  EXPECT_EQ(shot.row(12), menu + " 2");
  EXPECT_EQ(shot.row(14), "Loading Data . . . Done!");
  EXPECT_EQ(shot.row(16), "Please specify printer make and model:");
  EXPECT_EQ(shot.row(17), "Please specify printer make and model:");  // the one space
  EXPECT_EQ(shot.row(19), "Is this a Laser Printer? (Y/N) x");
  EXPECT_EQ(shot.row(20), "Is this a Laser Printer? (Y/N)");
  EXPECT_EQ(shot.row(21), "Is this a Laser Printer? (Y/N)  y");
  EXPECT_EQ(shot.row(22), "Is this a Laser Printer? (Y/N) 1");
  // The first menu and model prompts are yellow, the repeated ones bright white;
  // the laser prompt is yellow every time.
  EXPECT_EQ(shot.color(8, 1), YELLOW_ON_BLUE);
  EXPECT_EQ(shot.color(9, 1), WHITE_ON_BLUE);
  EXPECT_EQ(shot.color(12, 1), WHITE_ON_BLUE);
  EXPECT_EQ(shot.color(16, 1), YELLOW_ON_BLUE);
  EXPECT_EQ(shot.color(17, 1), WHITE_ON_BLUE);
  EXPECT_EQ(shot.color(19, 1), YELLOW_ON_BLUE);
  EXPECT_EQ(shot.color(22, 1), YELLOW_ON_BLUE);
  // This comes after the row checks because the accepted answer leaves the screen they describe.
  // It also shows that a longer word beginning with n is taken, while x was refused.
  answer("nope", "Enter the printer's special feature command sequence characters");
}

TEST_F(Dialogue, ManyRejectionsScrollTheDialogueAndKeepTheTitleBar) {
  // Thirty refusals make 31 prompts from row 8 on. Rows 8 to 24 hold only 17, so the dialogue
  // scrolls by 14 rows while row 25 stays.
  for (int i = 0; i < 30; ++i) answer("x", "Select printer speed test data file: x");
  const Snapshot shot = terminal_.snapshot();
  // The newest prompt, still unanswered, is on the last dialogue row, with the last refused answer
  // above it.
  EXPECT_EQ(shot.row(24), "Select printer speed test data file:") << shot.dump();
  EXPECT_EQ(shot.row(23), "Select printer speed test data file: x");
  EXPECT_TRUE(shot.row(25).starts_with("Trelvantine: Tessary Printers Speed Test"));
  EXPECT_EQ(shot.color(25, 1), WHITE_ON_RED);
}

TEST_F(Dialogue, CtrlCAtAPromptBreaksAndGivesTheTerminalBack) {
  answer("1", "Please specify printer make and model: ");
  terminal_.type("Abc");
  terminal_.press({"C-c"});
  ASSERT_TRUE(terminal_.wait_for_text("Hit any key to return to system"))
      << terminal_.snapshot().dump();
  const Snapshot shot = terminal_.snapshot();
  EXPECT_EQ(shot.row(12), "Please specify printer make and model: Abc*Break*") << shot.dump();
  EXPECT_EQ(shot.row(13), "Hit any key to return to system");
  EXPECT_EQ(terminal_.answer_exit_prompt(), EXIT_BREAK);
  EXPECT_EQ(terminal_.modes_after(), terminal_.modes_before());
  EXPECT_TRUE(terminal_.snapshot().cursor_visible);
}

using MissingDataFile = ProgramTest;

TEST_F(MissingDataFile, EndsWithFileNotFoundBelowTheEmptyRows) {
  EmulatedPrinter printer(dir_);
  start(printer.device());
  std::filesystem::remove(dir_.path() / "KVELTARN.ASC");
  terminal_.type("1");
  terminal_.press({"Enter"});
  terminal_.type("x");  // typed ahead: must not answer the exit prompt
  // The answer's row 8, the driver's empty row 9, the cursor's row 10, then
  // the message, and under it the row naming the folders looked in (the
  // current directory, then the share folder beside the program's own),
  // as many screen rows as it takes.
  const std::string installed =
      (std::filesystem::canonical(KVELTAR_BINARY).parent_path() / "../share/kveltar")
          .lexically_normal()
          .string();
  const std::string looked_in = "KVELTARN.ASC is neither in " +
                                std::filesystem::canonical(dir_.path()).string() + " nor in " +
                                installed;
  std::vector<std::string> rows = {"", "", fatal_message_row("File not found", "2000:0001"), ""};
  for (std::size_t start = 0; start < looked_in.size(); start += 80)
    rows.push_back(looked_in.substr(start, 80));
  rows.insert(rows.end(), {"", EXIT_PROMPT});
  expect_end(9, rows, 1);
}

}  // namespace
}  // namespace e2e

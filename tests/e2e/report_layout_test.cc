// Whole runs whose answers shape the report: long texts that wrap and push
// the report down until the dialogue scrolls, and re-asked answers.
#include <gtest/gtest.h>

#include "tests/e2e/faked_clock.h"
#include "tests/e2e/harness.h"

namespace e2e {
namespace {

// A run on a faked clock that takes 150.50 seconds from the start key to the stop key.
class ReportLayout : public ProgramTest {
 protected:
  // From the start prompt to the report.
  void run_and_stop() {
    clock_.set(START_TIME);
    start_run();
    clock_.set(STOP_TIME_150_50);
    stop_run();
  }

  FakedClock clock_{dir_};
};

constexpr char CRLF[] = "\r\n";

// Three lines, a form feed in the first: 20 characters counted (line 3 is
// not), 3 lines, 1 page. With 150.5 seconds these are the four figures.
const std::string TEST_TEXT = "\fPage one\r\nSecond line\r\nLast\r\n";
const std::string FIGURES[] = {
    "     Elapsed time:           150.50 seconds.",
    "     Characters per second:    0.13 for   20 characters.",
    "     Lines per minute:         1.20 for    3 lines.",
    "     Pages per minute:         0.40 for    1 pages of text.",
};

// A text of the given length that shows where it wraps.
std::string numbered_text(char tag, std::size_t length) {
  std::string text;
  while (text.size() < length) text += tag + std::to_string(text.size() / 10) + "-------";
  text.resize(length);
  return text;
}

// The printed report lines 9 to 17 and the form feed, the same in every run here.
std::string printed_statistics() {
  return std::string("            ***  Performance Statistics  ***") + CRLF + CRLF + FIGURES[0] +
         CRLF + CRLF + FIGURES[1] + CRLF + CRLF + FIGURES[2] + CRLF + CRLF + FIGURES[3] + CRLF +
         "\f";
}

TEST_F(ReportLayout, LongAnswersWrapAndPushTheReportUntilTheDialogueScrolls) {
  const std::string model = numbered_text('M', 200);
  const std::string description = numbered_text('D', 200);
  EmulatedPrinter printer(dir_);
  start(printer.device(), clock_.environment(), TEST_TEXT);
  answer("1", "make and model: ");
  answer(model, "Is this a Laser Printer? (Y/N) ");
  answer("N", "Press [Ins] key for ASCII 0.");
  terminal_.type("aaaaaaaaaa");  // ten keys: a display text of 60 characters
  terminal_.press({"End"});
  ASSERT_TRUE(terminal_.wait_for_text("Enter Description of Special Feature: "));
  answer(description, START_PROMPT_END);
  run_and_stop();

  // The report reached row 24, so rows 1 to 24 scrolled up by one; the
  // closing prompt on row 23 then overwrote the start of the last figure.
  std::string display;
  for (int key = 0; key < 10; ++key) display += "[ 97 ]";
  const std::vector<std::string> rows = {
      "",
      "       Throughput report for: [",
      model.substr(0, 80),
      model.substr(80, 80),
      model.substr(160) + "]",
      "             Special feature: [",
      description.substr(0, 80),
      description.substr(80, 80),
      description.substr(160) + "]",
      "      Special feature string:",
      display,
      "",
      "",
      "",
      "            ***  Performance Statistics  ***",
      "",
      FIGURES[0],
      "",
      FIGURES[1],
      "",
      FIGURES[2],
      "",
      "Hit any key to continue . . . " + FIGURES[3].substr(30),
      "",
  };
  const Snapshot shot = terminal_.snapshot();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(shot.row(static_cast<int>(i) + 1), rows[i]) << "row " << i + 1 << "\n" << shot.dump();
  }
  EXPECT_TRUE(shot.row(25).starts_with("Trelvantine: Tessary Printers Speed Test"));
  EXPECT_EQ(shot.color(25, 1), (CellColors{15, 4, false}));
  EXPECT_EQ(shot.cursor_row, 23);
  EXPECT_EQ(shot.cursor_column, 31);

  // On paper the same items break at the width of 80.
  const std::string sequence(10, 'a');
  std::string expected = sequence;
  for (const char* line : {"\fPage one", "Second line", "Last"}) expected += sequence + line + CRLF;
  expected += std::string("\a") + CRLF;
  expected += shot.row(25) + CRLF + CRLF + CRLF + CRLF;
  expected += std::string("       Throughput report for: [") + CRLF + model.substr(0, 80) + CRLF +
              model.substr(80, 80) + CRLF + model.substr(160) + "]" + CRLF;
  expected += std::string("             Special feature: [") + CRLF + description.substr(0, 80) +
              CRLF + description.substr(80, 80) + CRLF + description.substr(160) + "]" + CRLF;
  expected += std::string("      Special feature string: ") + CRLF + display + CRLF;
  expected += std::string(CRLF) + CRLF + CRLF + printed_statistics();
  ASSERT_TRUE(printer.wait_for_bytes(expected.size()));
  EXPECT_EQ(printer.bytes(), expected);

  terminal_.press({"Space"});
  EXPECT_EQ(terminal_.wait_for_exit(), EXIT_NORMAL);
  expect_terminal_given_back(terminal_);
}

TEST_F(ReportLayout, ReaskedAnswersAndAModelOfOneSpace) {
  EmulatedPrinter printer(dir_);
  start(printer.device(), clock_.environment(), TEST_TEXT);
  answer("01", "Select printer speed test data file: ");
  answer("1", "make and model: ");
  answer("", "make and model: ");
  answer(" ", "Is this a Laser Printer? (Y/N) ");
  answer("x", "Is this a Laser Printer? (Y/N) ");
  answer("nope", "Press [Ins] key for ASCII 0.");
  terminal_.press({"End"});
  ASSERT_TRUE(terminal_.wait_for_text(START_PROMPT_END));
  run_and_stop();
  const Snapshot shot = terminal_.snapshot();
  EXPECT_EQ(shot.row(3), "       Throughput report for: [ ]") << shot.dump();
  EXPECT_EQ(shot.row(4), "             Special feature: [None]");
  EXPECT_EQ(shot.row(5), "      Special feature string: [None]");
  for (int i = 0; i < 4; ++i) EXPECT_EQ(shot.row(11 + 2 * i), FIGURES[i]);

  // "nope" is an ordinary printer: one copy, no banner.
  std::string expected = TEST_TEXT + "\a" + CRLF + shot.row(25) + CRLF + CRLF + CRLF + CRLF;
  expected += std::string("       Throughput report for: [ ]") + CRLF;
  expected += std::string("             Special feature: [None]") + CRLF;
  expected += std::string("      Special feature string: [None]") + CRLF;
  expected += std::string(CRLF) + CRLF + CRLF + printed_statistics();
  ASSERT_TRUE(printer.wait_for_bytes(expected.size()));
  EXPECT_EQ(printer.bytes(), expected);
  terminal_.press({"Space"});
  EXPECT_EQ(terminal_.wait_for_exit(), EXIT_NORMAL);
}

}  // namespace
}  // namespace e2e

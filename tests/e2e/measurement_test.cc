// Whole measurements in a real terminal with the printer emulator: the screens,
// the exact bytes on the printer and the report.
#include <gtest/gtest.h>

#include "tests/e2e/faked_clock.h"
#include "tests/e2e/harness.h"

namespace e2e {
namespace {

// A test text with the counts of the worked example: 60 lines, 3,000
// characters in lines 1 to 59, form feeds at the start of lines 20 and 40.
std::vector<std::string> example_lines() {
  std::vector<std::string> lines;
  for (int i = 1; i <= 60; ++i) {
    std::string line = (i == 20 || i == 40) ? "\f" : "";
    line += "Line " + std::to_string(i) + " of the example text ";
    const std::size_t length = i == 59 ? 100 : i == 60 ? 12 : 50;
    while (line.size() < length) line += static_cast<char>('a' + line.size() % 26);
    line.resize(length);
    lines.push_back(line);
  }
  return lines;
}

std::string as_file(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes + "\x1a";
}

constexpr char CRLF[] = "\r\n";

// The printed report, written out from the report's line table.
std::string printed_report(const std::string& title, const std::string& model,
                           const std::string& description, const std::string& display,
                           const std::vector<std::string>& figures) {
  std::string bytes = title + CRLF + CRLF;
  bytes += std::string(CRLF) + CRLF;
  bytes += "       Throughput report for: [" + model + "]" + CRLF;
  bytes += "             Special feature: [" + description + "]" + CRLF;
  bytes += "      Special feature string: " + display + CRLF;
  bytes += std::string(CRLF) + CRLF + CRLF;
  bytes += std::string("            ***  Performance Statistics  ***") + CRLF;
  bytes += CRLF;
  bytes += figures[0] + CRLF + CRLF;
  bytes += figures[1] + CRLF + CRLF;
  bytes += figures[2] + CRLF + CRLF;
  bytes += figures[3] + CRLF;
  return bytes + "\f";
}

class Measurement : public ProgramTest {
 protected:
  // The worked example's text on a faked clock, the questions answered up
  // to the capture screen.
  void start_at_capture(const std::string& laser) {
    start(printer_.device(), clock_.environment(), as_file(example_lines()));
    reach_capture(laser);
  }

  // From the instruction screen to the report, the run taking 150.50 s on the clock.
  void run_and_stop(std::size_t printed_before_report) {
    ASSERT_TRUE(terminal_.wait_for_text("] key to begin test . . ."))
        << terminal_.snapshot().dump();
    clock_.set(START_TIME);
    start_run();
    ASSERT_TRUE(printer_.wait_for_bytes(printed_before_report));
    instruction_screen_ = terminal_.snapshot();
    clock_.set(STOP_TIME_150_50);
    report_screen_ = stop_run();
  }

  std::string title() const { return report_screen_.row(25); }

  EmulatedPrinter printer_{dir_};
  FakedClock clock_{dir_};
  Snapshot instruction_screen_;
  Snapshot report_screen_;
};

TEST_F(Measurement, OrdinaryPrinterWithoutFeature) {
  start_at_capture("n");
  terminal_.press({"End"});
  std::string expected;
  for (const std::string& line : example_lines()) expected += line + CRLF;
  expected += std::string("\a") + CRLF;
  run_and_stop(expected.size());

  const Snapshot& running = instruction_screen_;
  EXPECT_EQ(running.row(2), "The computer will start the clock. The printer's horn")
      << running.dump();
  EXPECT_EQ(running.row(8), "stop the clock when the last page is finished printing.");
  EXPECT_EQ(running.row(10), "Insert paper and press [◄─┘] key to begin test . . .");
  EXPECT_EQ(running.row(12), ". . . Running!");
  EXPECT_TRUE(running.color(12, 1).blink);
  EXPECT_EQ(running.color(12, 1).foreground, 15);
  EXPECT_EQ(running.row(15), "Remember . . . press a key to stop the clock . . .");
  EXPECT_EQ(running.color(15, 1), (CellColors{15, 1, false}));

  const std::vector<std::string> figures = {
      "     Elapsed time:           150.50 seconds.",
      "     Characters per second:   19.93 for 3000 characters.",
      "     Lines per minute:        23.92 for   60 lines.",
      "     Pages per minute:         0.80 for    2 pages of text."};
  const Snapshot& report = report_screen_;
  EXPECT_EQ(report.row(3), "       Throughput report for: [Model]") << report.dump();
  EXPECT_EQ(report.row(4), "             Special feature: [None]");
  EXPECT_EQ(report.row(5), "      Special feature string: [None]");
  EXPECT_EQ(report.row(9), "            ***  Performance Statistics  ***");
  for (int i = 0; i < 4; ++i) EXPECT_EQ(report.row(11 + 2 * i), figures[i]);
  EXPECT_EQ(report.row(23), "Hit any key to continue . . .");
  EXPECT_EQ(report.color(3, 1), (CellColors{14, 1, false}));

  expected += printed_report(title(), "Model", "None", "[None]", figures);
  ASSERT_TRUE(printer_.wait_for_bytes(expected.size()));
  EXPECT_EQ(printer_.bytes(), expected);

  terminal_.press({"Space"});
  EXPECT_EQ(terminal_.wait_for_exit(), EXIT_NORMAL);
  // The screen stays blank, and the shell goes on on a normal background.
  const Snapshot last = terminal_.snapshot();
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(last.row(row), "") << row;
  EXPECT_EQ(last.cursor_row, 1);
  EXPECT_EQ(last.cursor_column, 1);
  expect_terminal_given_back(terminal_);
}

TEST_F(Measurement, LaserPrinterWithTwoByteFeature) {
  start_at_capture("Yes");
  // Esc and E together, as a terminal sends them typed a moment apart.
  terminal_.press({"M-E"});
  ASSERT_TRUE(terminal_.wait_for_text("[ 27 ][ 69 ]"));
  terminal_.press({"End"});
  ASSERT_TRUE(terminal_.wait_for_text("Enter Description of Special Feature: "));
  terminal_.type("Emphasized");
  terminal_.press({"Enter"});

  const std::string sequence =
      "\x1b"
      "E";
  std::string expected = sequence;
  for (int copy = 1; copy <= 10; ++copy) {
    const std::vector<std::string> lines = example_lines();
    for (std::size_t i = 0; i < lines.size(); ++i) {
      expected += sequence + lines[i] + CRLF;
      if (i + 1 < lines.size() && lines[i].find('\f') != std::string::npos) {
        expected += std::string(60, '*') + "[ COPY:  " + std::to_string(copy) + "  ]" + CRLF;
      }
    }
  }
  expected += std::string("\a") + CRLF;
  run_and_stop(expected.size());

  const std::vector<std::string> figures = {
      "     Elapsed time:           150.50 seconds.",
      "     Characters per second:  199.34 for %30000 characters.",
      "     Lines per minute:       239.20 for  600 lines.",
      "     Pages per minute:         7.97 for   20 pages of text."};
  const Snapshot& report = report_screen_;
  EXPECT_EQ(report.row(4), "             Special feature: [Emphasized]") << report.dump();
  EXPECT_EQ(report.row(5), "      Special feature string: [ 27 ][ 69 ]");
  for (int i = 0; i < 4; ++i) EXPECT_EQ(report.row(11 + 2 * i), figures[i]);

  expected += printed_report(title(), "Model", "Emphasized", "[ 27 ][ 69 ]", figures);
  ASSERT_TRUE(printer_.wait_for_bytes(expected.size()));
  EXPECT_EQ(printer_.bytes(), expected);
  terminal_.press({"Space"});
  EXPECT_EQ(terminal_.wait_for_exit(), EXIT_NORMAL);
}

}  // namespace
}  // namespace e2e

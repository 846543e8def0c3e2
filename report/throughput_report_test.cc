// Tests of the throughput statistics and the report's lines.
#include "report/throughput_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "console/title_bar.h"
#include "datafile/text_loader.h"
#include "feature/feature_setting.h"
#include "printrun/printer_channel.h"
#include "testing/fake_printer_device.h"
#include "testing/fake_terminal.h"
#include "testing/throwing_program_end.h"

namespace kveltar {
namespace {

// The copy count of the laser example: 3,000 characters become 30,000 and 2 pages become 20.
constexpr float LASER = 10;

// The printed copy of the laser worked example (copy count 10, 3,000
// characters, 60 lines, 2 pages, 150.5 seconds) with the model
// "Acme Model 9", the feature "Draft" sent as ESC "E", dated 03-07-2026.
// Written out by hand, byte for byte.
const std::string PRINTED_LASER_REPORT =
    "Trelvantine: Tessary Printers Speed Test                              03-07-2026"
    "\r\n\r\n"
    "\r\n\r\n"
    "       Throughput report for: [Acme Model 9]\r\n"
    "             Special feature: [Draft]\r\n"
    "      Special feature string: [ 27 ][ 69 ]\r\n"
    "\r\n\r\n\r\n"
    "            ***  Performance Statistics  ***\r\n"
    "\r\n"
    "     Elapsed time:           150.50 seconds.\r\n\r\n"
    "     Characters per second:  199.34 for %30000 characters.\r\n\r\n"
    "     Lines per minute:       239.20 for  600 lines.\r\n\r\n"
    "     Pages per minute:         7.97 for   20 pages of text.\r\n"
    "\f";

// A screen row as row_text gives it: the text, then blanks to column 80.
std::string row(std::string text) {
  // Pads a short text, but would also cut one longer than 80, so expected rows that wrap are given
  // as separate rows.
  text.resize(80, ' ');
  return text;
}

// Joins a console on a fake terminal and a channel on a fake printer with the inputs of the worked
// example. Tests change single inputs, run the report or one of its steps, and then read the
// screen rows or the printed bytes.
class ThroughputReportTest : public ::testing::Test {
 protected:
  ThroughputReportTest() {
    console.init_console();
    channel.set_width(255);  // as the print run leaves it
    text.char_count = 3000;
    text.line_count = 60;
    text.page_count = 2;
    // The statistics read elapsed_seconds alone; the two times merely agree with it (3750.5 - 3600
    // = 150.5). A test for another duration therefore needs to change only elapsed_seconds.
    result.start_time = 3600;
    result.stop_time = 3750.5f;
    result.elapsed_seconds = 150.5f;
    // The escape and the E are separate literals because a hex escape takes every hex digit after
    // it: written together, the E would become part of the number.
    feature = {
        "\x1b"
        "E",
        "[ 27 ][ 69 ]", "Draft"};
  }

  // The whole report step with the fixture's inputs.
  void report(float copies) {
    // Scales the fixture's text in place, so a second call in one test starts from the scaled
    // counts unless copies is 1 or the counts are set again.
    report_throughput(result, text, copies, model, feature, title_bar, console, channel);
  }

  // Screen rows first..last.
  std::vector<std::string> rows(int first, int last) const {
    std::vector<std::string> texts;
    // Rows count from 1 and both ends are included: rows(11, 17) gives seven texts.
    for (int r = first; r <= last; ++r) texts.push_back(console.screen().row_text(r));
    return texts;
  }

  // Members are built in the order of their declaration, so the terminal must stand before the
  // console and the printer before the channel, which are constructed from them.
  platform::FakeTerminal terminal;
  Console console{terminal};
  device::FakePrinterDevice printer;
  PrinterChannel channel{printer};
  TestText text;
  RunResult result;
  FeatureSetting feature;
  std::string model = "Acme Model 9";
  TitleBar title_bar = make_title_bar({2026, 3, 7});
};

TEST_F(ThroughputReportTest, WorkedExampleOrdinaryPrinter) {
  // One copy leaves the counts as they are, so the rates are plain quotients: 3000 / 150.5 = 19.93
  // characters per second and 2 / 2.5083 = 0.797 pages per minute.
  compute_statistics(result, text, 1);
  // The comparisons are exact in single precision, so an additional rounding step in the
  // statistics can make them fail.
  EXPECT_EQ(result.elapsed_minutes, 2.5083334f);
  EXPECT_EQ(result.chars_per_second, 19.933556f);
  EXPECT_EQ(result.lines_per_minute, 23.920265f);
  EXPECT_EQ(result.pages_per_minute, 0.7973422f);
  EXPECT_EQ(result.pages_printed, 2);
  EXPECT_EQ(text.char_count, 3000);
  EXPECT_EQ(text.line_count, 60);
  EXPECT_EQ(text.page_count, 2);
  show_report(console, result, text, model, feature, title_bar);
  // The stored rates keep their full precision and are rounded only for display: 0.7973422 shows
  // as 0.80.
  EXPECT_EQ(rows(11, 17), (std::vector<std::string>{
                              row("     Elapsed time:           150.50 seconds."),
                              row(""),
                              row("     Characters per second:   19.93 for 3000 characters."),
                              row(""),
                              row("     Lines per minute:        23.92 for   60 lines."),
                              row(""),
                              row("     Pages per minute:         0.80 for    2 pages of text."),
                          }));
}

TEST_F(ThroughputReportTest, WorkedExampleLaserScalesCountsInPlace) {
  compute_statistics(result, text, LASER);
  EXPECT_EQ(text.char_count, 30000);
  EXPECT_EQ(text.line_count, 600);
  EXPECT_EQ(text.page_count, 2);  // the page count itself is not scaled
  EXPECT_EQ(result.pages_printed, 20);
  // The same as for one copy: the elapsed time covers the whole run and is not scaled.
  EXPECT_EQ(result.elapsed_minutes, 2.5083334f);
  show_report(console, result, text, model, feature, title_bar);
  // 30000 has five digits for a field of four, so it gets the % and the text after it moves right;
  // 600 and 20 fit and are padded.
  EXPECT_EQ(rows(13, 17), (std::vector<std::string>{
                              row("     Characters per second:  199.34 for %30000 characters."),
                              row(""),
                              row("     Lines per minute:       239.20 for  600 lines."),
                              row(""),
                              row("     Pages per minute:         7.97 for   20 pages of text."),
                          }));
}

TEST_F(ThroughputReportTest, ScreenCopyLayout) {
  feature = {"", "[None]", "None"};
  report(1);
  const Screen& screen = console.screen();
  EXPECT_EQ(rows(1, 10), (std::vector<std::string>{
                             row(""),
                             row(""),
                             row("       Throughput report for: [Acme Model 9]"),
                             row("             Special feature: [None]"),
                             row("      Special feature string: [None]"),
                             row(""),
                             row(""),
                             row(""),
                             row("            ***  Performance Statistics  ***"),
                             row(""),
                         }));
  // The title bar is on row 25, clear of the 17 body rows, and fills all 80 columns.
  EXPECT_EQ(screen.row_text(25), title_bar.text);
  // The title bar has an attribute of its own. The checks after it make sure that this does not
  // carry over to the body or stay current once the report is done.
  EXPECT_EQ(screen.cell(25, 1).attribute, 0x4F);
  EXPECT_EQ(screen.cell(3, 1).attribute, 0x1E);
  EXPECT_EQ(screen.cell(17, 5).attribute, 0x1E);
  EXPECT_EQ(screen.attribute(), 0x1E);
  // Seventeen body lines from row 1, each closed by a line end, leave the cursor at the start of
  // row 18.
  EXPECT_EQ(screen.cursor_row(), 18);
  EXPECT_EQ(screen.cursor_column(), 1);
}

TEST_F(ThroughputReportTest, PrintedCopyMatchesTheHandWrittenBytes) {
  report(LASER);
  EXPECT_EQ(printer.bytes(), PRINTED_LASER_REPORT);
  // The fixture set 255, so this shows that print_report sets its own width and leaves it in
  // place.
  EXPECT_EQ(channel.width(), 80);
  EXPECT_EQ(channel.column(), 0);  // the form feed does not move the column
  // The report is done only once the printer has taken it, form feed included.
  EXPECT_EQ(printer.drain_count(), 1);
  // The count at the drain equals the whole report, so no byte was sent after the wait.
  EXPECT_EQ(printer.bytes_at_drain(), static_cast<int>(PRINTED_LASER_REPORT.size()));
}

TEST_F(ThroughputReportTest, PrintedCopyIsTakenByTheDeviceBeforeTheReportReturns) {
  device::FakePrinterDevice holding;
  holding.hold_until_flush();  // as a device still busy with its last transfer
  PrinterChannel holding_channel(holding);
  // Only the channel differs from the fixture's; if the report returned without draining, the
  // bytes held by the device would be absent from the comparison below.
  report_throughput(result, text, LASER, model, feature, title_bar, console, holding_channel);
  EXPECT_EQ(holding.bytes(), PRINTED_LASER_REPORT);
  EXPECT_EQ(holding.drain_count(), 1);
}

TEST_F(ThroughputReportTest, NegativeElapsedTimeAcrossMidnight) {
  // The plain difference of two times of day across midnight: 150.5 - 86400. The statistics take a
  // negative time as it is and do not treat it as a failure.
  result.elapsed_seconds = -86249.5f;
  report(1);
  // The sign and five digits do not fit the four places before the point, hence the %.
  EXPECT_EQ(console.screen().row_text(11), row("     Elapsed time:          %-86249.50 seconds."));
  EXPECT_EQ(console.screen().row_text(13),
            row("     Characters per second:   -0.03 for 3000 characters."));
  // 2 pages / -1437.49 minutes is about -0.0014; rounded to hundredths it is zero but keeps its
  // sign.
  EXPECT_EQ(console.screen().row_text(17),
            row("     Pages per minute:        -0.00 for    2 pages of text."));
}

TEST_F(ThroughputReportTest, NoPagesAndFastPrinters) {
  // Zero pages is a valid input: the quotient is 0 and the report goes on, since only the divisor
  // matters for a division by zero.
  text.page_count = 0;
  text.char_count = 20'000'000;
  result.elapsed_seconds = 0.05f;
  report(LASER);
  // 20,000,000 characters times 10 are 2E+08, and divided by 0.05 s they give 4E+09 per second.
  // Both are far too wide for their fields and appear in exponent form behind the %.
  EXPECT_EQ(console.screen().row_text(13),
            row("     Characters per second: % 400.00E+07 for % 200E+06 characters."));
  EXPECT_EQ(console.screen().row_text(17),
            row("     Pages per minute:         0.00 for    0 pages of text."));
}

TEST_F(ThroughputReportTest, ZeroElapsedTimeEndsBeforeAnythingIsShown) {
  const struct {
    float char_count;
    ErrorCode code;
  } cases[] = {
      {3000, ErrorCode::DIVISION_BY_ZERO}, {0, ErrorCode::OVERFLOW},  // 0 / 0
  };
  for (const auto& c : cases) {
    // Leaves a text on the screen that clear_screen would remove; finding it afterwards proves
    // that show_report was not reached.
    console.move_cursor(20, 1);
    console.write_text("reminder");
    result.elapsed_seconds = 0;
    // Set for each case, as the two differ only here: 3000 / 0 reports a division by zero, 0 / 0
    // an overflow.
    text.char_count = c.char_count;
    // The end of the program arrives here as a value, so the test can go on to look at the screen
    // and the printer.
    const auto ended = program_end_of([&] { report(1); });
    ASSERT_TRUE(ended.has_value());
    EXPECT_EQ(ended->code, c.code);
    EXPECT_EQ(ended->where.segment, SEGMENT_REPORT);
    EXPECT_EQ(console.screen().row_text(20), row("reminder"));
    EXPECT_EQ(printer.bytes(), "");
    // Stronger than the empty output above: the printer was not even opened.
    EXPECT_EQ(printer.open_count(), 0);
  }
}

// Where long model, description and display texts land: the item rule moves
// a piece that does not fit the rest of the row or printed line.
TEST_F(ThroughputReportTest, LongTextsMoveToTheNextLine) {
  // The lengths sit on the edge of the row. The model's lead takes 31 columns, so 49 more fill it
  // (31 + 49 = 80) and 50 do not fit. The display text's lead takes 30, so there 50 fits and 51
  // moves.
  const std::string x49(49, 'x'), x50(50, 'x'), x100(100, 'x');
  const std::string lead = "       Throughput report for: [";
  const std::string blank = "             Special feature: [None]";
  // Screen and printer are expected to break at the same places. A line filled to column 80 is
  // ended by the channel itself, which is why the display text of 50 is followed by two line ends.
  const struct {
    const char* name;
    std::string model;
    std::string display_text;
    std::vector<std::string> screen_rows;  // rows 3 on
    std::string printed;                   // the printed lines of body lines 3 to 5
  } cases[] = {
      {"model of 49 fills the row, the bracket moves",
       x49,
       "[None]",
       {row(lead + x49), row("]"), row(blank), row("      Special feature string: [None]")},
       lead + x49 + "\r\n]\r\n" + blank + "\r\n      Special feature string: [None]\r\n"},
      {"model of 50 starts on the next row",
       x50,
       "[None]",
       {row(lead), row(x50 + "]"), row(blank), row("      Special feature string: [None]")},
       lead + "\r\n" + x50 + "]\r\n" + blank + "\r\n      Special feature string: [None]\r\n"},
      {"model over 80 runs on",
       x100,
       "[None]",
       {row(lead), row(x100.substr(0, 80)), row(x100.substr(80) + "]"), row(blank)},
       lead + "\r\n" + x100.substr(0, 80) + "\r\n" + x100.substr(80) + "]\r\n" + blank +
           "\r\n      Special feature string: [None]\r\n"},
      {"display text of 50 fits",
       "M",
       x50,
       {row(lead + "M]"), row(blank), row("      Special feature string: " + x50), row("")},
       lead + "M]\r\n" + blank + "\r\n      Special feature string: " + x50 + "\r\n\r\n"},
      {"display text of 51 moves",
       "M",
       x50 + "x",
       {row(lead + "M]"), row(blank), row("      Special feature string: "), row(x50 + "x")},
       lead + "M]\r\n" + blank + "\r\n      Special feature string: \r\n" + x50 + "x\r\n"},
  };
  for (const auto& c : cases) {
    // Each case gets a new terminal and printer, so its rows start at the top and its bytes hold
    // one report only.
    platform::FakeTerminal case_terminal;
    Console case_console{case_terminal};
    device::FakePrinterDevice case_printer;
    PrinterChannel case_channel{case_printer};
    // Copies, because the report scales the text and fills the result in place.
    TestText case_text = text;
    RunResult case_result = result;
    const FeatureSetting case_feature{"", c.display_text, "None"};
    report_throughput(case_result, case_text, 1, c.model, case_feature, title_bar, case_console,
                      case_channel);
    // Checks only the rows listed; the rows of the statistics below them shift with the wrapping
    // and are not compared here.
    for (std::size_t i = 0; i < c.screen_rows.size(); ++i) {
      EXPECT_EQ(case_console.screen().row_text(3 + static_cast<int>(i)), c.screen_rows[i])
          << c.name << ", row " << 3 + i;
    }
    // The printed body lines 3 to 5 follow the title line and two empty lines.
    const std::string body = case_printer.bytes().substr(80 + 2 + 2 + 4);
    // Compares just the start of the body. The 88 bytes cut off before it are the title (80), the
    // line end at full width (2), the title's own line end (2) and two empty body lines (4).
    EXPECT_EQ(body.substr(0, c.printed.size()), c.printed) << c.name;
  }
}

}  // namespace
}  // namespace kveltar

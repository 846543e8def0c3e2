// The throughput statistics and the report on the screen and the printer.
#include "report/throughput_report.h"

#include <string>
#include <utility>
#include <vector>

#include "base/checked_arithmetic.h"
#include "base/control_codes.h"
#include "base/number_format.h"
#include "console/console.h"
#include "console/title_bar.h"
#include "datafile/text_loader.h"
#include "feature/feature_setting.h"
#include "printrun/printer_channel.h"

namespace kveltar {
namespace {

// Failure points of the statistics, one per checked operation.
constexpr CodeLocation SCALE_CHAR_COUNT{SEGMENT_REPORT, 0x0001};
// Each operation carries its own location, so a failure names the step it came from; all of them
// share SEGMENT_REPORT and differ in the second number.
constexpr CodeLocation SCALE_LINE_COUNT{SEGMENT_REPORT, 0x0002};
constexpr CodeLocation ELAPSED_MINUTES{SEGMENT_REPORT, 0x0003};
constexpr CodeLocation CHARS_PER_SECOND{SEGMENT_REPORT, 0x0004};
constexpr CodeLocation PAGES_PER_MINUTE{SEGMENT_REPORT, 0x0005};
constexpr CodeLocation LINES_PER_MINUTE{SEGMENT_REPORT, 0x0006};
constexpr CodeLocation PAGES_PRINTED{SEGMENT_REPORT, 0x0007};

constexpr float SECONDS_PER_MINUTE = 60;
// The title bar's text is 80 columns wide as well, so it fills the first printed line exactly.
constexpr int REPORT_WIDTH = 80;

constexpr char MODEL_LEAD[] = "       Throughput report for: [";
constexpr char DESCRIPTION_LEAD[] = "             Special feature: [";
constexpr char DISPLAY_TEXT_LEAD[] = "      Special feature string: ";
constexpr char CLOSING_BRACKET[] = "]";
constexpr char HEADING[] = "            ***  Performance Statistics  ***";
// Each # is a place for a digit, and unused leading places print as blanks: 150.5 comes out as
// 150.50 after one blank. A value too wide for its field is marked with a % and widens the line:
// 30000 in #### gives %30000.
constexpr char ELAPSED_TEMPLATE[] = "     Elapsed time:          ####.## seconds.";
constexpr char CHARS_TEMPLATE[] = "     Characters per second: ####.## for #### characters.";
constexpr char LINES_TEMPLATE[] = "     Lines per minute:      ####.## for #### lines.";
constexpr char PAGES_TEMPLATE[] = "     Pages per minute:      ####.## for #### pages of text.";

// One line of the report body: its items, written one after the other (none
// for an empty line), or one formatted text; a line end follows either.
struct BodyLine {
  // The pieces are kept apart because each is placed as a unit: one that does not fit the rest of
  // the line moves to the next. Joining lead and model into one string would change where a long
  // model name breaks.
  std::vector<std::string> items;
  std::string formatted;
  // Selects the write call. An items line leaves the formatted text empty and a formatted line has
  // no items, so an empty line is simply an items line without pieces.
  bool is_formatted = false;
};

// A body line made of items.
BodyLine items(std::vector<std::string> pieces) { return {std::move(pieces), {}, false}; }

// A body line of formatted output.
BodyLine formatted(std::string text) { return {{}, std::move(text), true}; }

// The 17 body lines shared by the screen copy and the printed copy.
std::vector<BodyLine> report_body(const RunResult& result, const TestText& test_text,
                                  const std::string& printer_model, const FeatureSetting& feature) {
  // The empty lines fix the layout: as long as no item wraps, body line n lands on screen row n,
  // with the elapsed time on row 11 and the pages on row 17.
  const BodyLine empty = items({});
  return {
      empty,
      empty,
      items({MODEL_LEAD, printer_model, CLOSING_BRACKET}),
      items({DESCRIPTION_LEAD, feature.description, CLOSING_BRACKET}),
      items({DISPLAY_TEXT_LEAD, feature.display_text}),
      empty,
      empty,
      empty,
      items({HEADING}),
      empty,
      formatted(apply_format(ELAPSED_TEMPLATE, {result.elapsed_seconds})),
      empty,
      formatted(apply_format(CHARS_TEMPLATE, {result.chars_per_second, test_text.char_count})),
      empty,
      formatted(apply_format(LINES_TEMPLATE, {result.lines_per_minute, test_text.line_count})),
      empty,
      formatted(apply_format(PAGES_TEMPLATE, {result.pages_per_minute, result.pages_printed})),
  };
}

}  // namespace

// Run this once per test text: the scaled counts replace the old ones, so a second call with 10
// copies would turn 30,000 characters into 300,000.
void compute_statistics(RunResult& result, TestText& test_text, float copies) {
  test_text.char_count = checked_multiply(test_text.char_count, copies, SCALE_CHAR_COUNT);
  test_text.line_count = checked_multiply(test_text.line_count, copies, SCALE_LINE_COUNT);
  // Comes before the two per-minute rates, which divide by it: 150.5 s gives 2.5083334 minutes.
  result.elapsed_minutes =
      checked_divide(result.elapsed_seconds, SECONDS_PER_MINUTE, ELAPSED_MINUTES);
  // Uses the count already scaled: 30,000 / 150.5 = 199.34. With zero elapsed time this is the
  // operation that fails, since 0 / 60 above still succeeds.
  result.chars_per_second =
      checked_divide(test_text.char_count, result.elapsed_seconds, CHARS_PER_SECOND);
  // The page product stays unrounded (it is exact in double) until the quotient.
  result.pages_per_minute = checked_divide(static_cast<double>(test_text.page_count) * copies,
                                           result.elapsed_minutes, PAGES_PER_MINUTE);
  result.lines_per_minute =
      checked_divide(test_text.line_count, result.elapsed_minutes, LINES_PER_MINUTE);
  // Only the product is stored; page_count keeps the pages of one copy, unlike the character and
  // line counts.
  result.pages_printed = checked_multiply(test_text.page_count, copies, PAGES_PRINTED);
}

void show_report(Console& console, const RunResult& result, const TestText& test_text,
                 const std::string& printer_model, const FeatureSetting& feature,
                 const TitleBar& title_bar) {
  console.clear_screen();
  show_title_bar(console, title_bar, 1);
  for (const BodyLine& line : report_body(result, test_text, printer_model, feature)) {
    // A formatted line has no items, so the loop below adds nothing to it; an empty line skips
    // both and gets just its line end.
    if (line.is_formatted) console.write_formatted(line.formatted);
    for (const std::string& item : line.items) console.write_text(item);
    console.write_line();
  }
}

void print_report(PrinterChannel& channel, const RunResult& result, const TestText& test_text,
                  const std::string& printer_model, const FeatureSetting& feature,
                  const TitleBar& title_bar) {
  // Set before the first item, because the width decides where items wrap; the channel may still
  // have the print run's width.
  channel.set_width(REPORT_WIDTH);
  channel.print_item(title_bar.text);
  // The title has already filled column 80, where the channel ends the line by itself, so this
  // line end leaves an empty line below the title.
  channel.end_line();
  for (const BodyLine& line : report_body(result, test_text, printer_model, feature)) {
    if (line.is_formatted) channel.print_formatted(line.formatted);
    for (const std::string& item : line.items) channel.print_item(item);
    channel.end_line();
  }
  // FORM_FEED is a single character without a terminator, hence the view with an explicit length
  // of 1.
  channel.print_item(std::string_view(&FORM_FEED, 1));
  channel.drain();  // the whole report taken by the printer before the closing prompt
}

void report_throughput(RunResult& result, TestText& test_text, float copies,
                       const std::string& printer_model, const FeatureSetting& feature,
                       const TitleBar& title_bar, Console& console, PrinterChannel& channel) {
  // First, so that a failing operation ends the program while the old screen is still up and
  // nothing has gone to the printer.
  compute_statistics(result, test_text, copies);
  show_report(console, result, test_text, printer_model, feature, title_bar);
  print_report(channel, result, test_text, printer_model, feature, title_bar);
}

}  // namespace kveltar

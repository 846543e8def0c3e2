// The test printer's virtual paper after whole measurements of both sample
// texts: the pages of the PDF beside its raw output, and text at its place,
// read back with the PDF tools.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "tests/e2e/harness.h"

namespace e2e {
namespace {

// The page geometry of the paper, in points: lines of 12 points from the
// top, the text 8 inches wide from a quarter-inch margin.
constexpr double LINE_POINTS = 12;
constexpr double LEFT_MARGIN_POINTS = 18;
constexpr double TEXT_POINTS = 576;
// The PDF tools crop in pixels; at this resolution the columns of 10 to the
// inch fall on whole pixels.
constexpr int CROP_DPI = 720;

// The number of pages of a PDF file, from pdfinfo.
int page_count(const std::filesystem::path& pdf) {
  const std::string info = run_command({"pdfinfo", pdf.string()});
  const std::size_t at = info.find("Pages:");
  return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
}

// The text that pdftotext -layout finds in one place of a page: the given
// number of columns from a column of a line (both from 0), in columns of
// 80 or 132 to the line.
std::string text_at(const std::filesystem::path& pdf, int page, int line, int column, int length,
                    int columns_per_line = 80) {
  const double scale = CROP_DPI / 72.0;
  const double column_points = TEXT_POINTS / columns_per_line;
  const auto pixels = [scale](double points) { return std::to_string(std::lround(points * scale)); };
  std::string text = run_command(
      {"pdftotext", "-layout", "-r", std::to_string(CROP_DPI), "-f", std::to_string(page), "-l",
       std::to_string(page), "-x", pixels(LEFT_MARGIN_POINTS + column * column_points), "-y",
       pixels(line * LINE_POINTS), "-W", pixels(length * column_points), "-H",
       pixels(LINE_POINTS), pdf.string(), "-"});
  while (!text.empty() && (text.back() == '\n' || text.back() == '\f')) text.pop_back();
  return text;
}

class Paper : public ProgramTest {
 protected:
  // A whole measurement of the sample text picked by the menu answer, on an
  // ordinary printer without a feature, its name typed with é and ½ (which
  // the printer gets as code page 437 codes), with the real clock (the
  // figures vary, their places do not); the test printer switched off at the
  // end. Returns its PDF.
  std::filesystem::path print_sample(const std::string& menu_answer) {
    dir_.copy_sample_texts();
    start(printer_.device(), {}, dir_.read("KVELTARN.ASC"));
    answer(menu_answer, "make and model: ");
    answer("Paper Test é½", "Is this a Laser Printer? (Y/N) ");
    answer("n", "Press [Ins] key for ASCII 0.");
    terminal_.press({"End"});
    EXPECT_TRUE(terminal_.wait_for_text(START_PROMPT_END)) << terminal_.snapshot().dump();
    start_run();
    stop_run();
    const std::string report_end = "pages of text.\r\n\f";
    EXPECT_TRUE(printer_.wait_for_bytes(dir_.read("printer.out").find(report_end) + 1));
    leave_report();
    EXPECT_EQ(printer_.switch_off(), 0);
    EXPECT_TRUE(std::filesystem::exists(dir_.path() / "printer.png"));
    return dir_.path() / "printer.pdf";
  }

  // A fast printer, yet slow enough that the run spans several clock steps.
  EmulatedPrinter printer_{dir_, {"--rate", "100000"}};
};

// Lines and columns counted from 0 at the top left of each page. The report
// follows the text's last form feed on the same page: its empty line, then
// the bell's line, then the title on line 2.
TEST_F(Paper, NormalWidthLetterAndReport) {
  const std::filesystem::path pdf = print_sample("1");
  EXPECT_EQ(page_count(pdf), 3);
  EXPECT_EQ(text_at(pdf, 1, 1, 50, 25), "QUILLMARSH & ODDENBY LTD.");
  EXPECT_EQ(text_at(pdf, 1, 23, 0, 17), "Dear Mrs. Prowse,");
  EXPECT_EQ(text_at(pdf, 2, 29, 0, 16), "Yours sincerely,");
  EXPECT_EQ(text_at(pdf, 3, 2, 0, 40), "Trelvantine: Tessary Printers Speed Test");
  EXPECT_EQ(text_at(pdf, 3, 6, 7, 38), "Throughput report for: [Paper Test é½]");
  EXPECT_EQ(text_at(pdf, 3, 14, 5, 13), "Elapsed time:");
  EXPECT_EQ(text_at(pdf, 3, 14, 36, 8), "seconds.");
}

// The pages of the letter hold lines of 132 columns and are condensed; the
// report's page is not.
TEST_F(Paper, WideCarriageLetterCondensedAndReport) {
  const std::filesystem::path pdf = print_sample("2");
  EXPECT_EQ(page_count(pdf), 4);
  EXPECT_EQ(text_at(pdf, 1, 1, 85, 35, 132), "HALVERTON GRAIN & FEED CO-OPERATIVE");
  EXPECT_EQ(text_at(pdf, 1, 44, 2, 5, 132), "Total");
  EXPECT_EQ(text_at(pdf, 2, 0, 126, 6, 132), "Page 2");
  EXPECT_EQ(text_at(pdf, 3, 4, 2, 6, 132), "Member");
  EXPECT_EQ(text_at(pdf, 4, 2, 0, 40), "Trelvantine: Tessary Printers Speed Test");
  EXPECT_EQ(text_at(pdf, 4, 14, 5, 13), "Elapsed time:");
  EXPECT_EQ(text_at(pdf, 4, 14, 36, 8), "seconds.");
}

}  // namespace
}  // namespace e2e

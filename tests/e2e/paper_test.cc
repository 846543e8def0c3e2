// The printer emulator's virtual paper after whole measurements of both
// sample texts: the pages of the PDF beside its raw output, their size, text
// at its place and its weight, read back with the PDF tools, on the plain
// line printer and on the printers that obey the special feature.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <sstream>
#include <vector>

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

// A place on a page, in points from its top left corner.
struct Area {
  double left;
  double top;
  double width;
  double height = LINE_POINTS;
};

// The text that pdftotext -layout finds in an area of a page (from 1).
std::string text_in(const std::filesystem::path& pdf, int page, const Area& area) {
  const double scale = CROP_DPI / 72.0;
  const auto pixels = [scale](double points) {
    return std::to_string(std::lround(points * scale));
  };
  std::string text = run_command(
      {"pdftotext", "-layout", "-r", std::to_string(CROP_DPI), "-f", std::to_string(page), "-l",
       std::to_string(page), "-x", pixels(area.left), "-y", pixels(area.top), "-W",
       pixels(area.width), "-H", pixels(area.height), pdf.string(), "-"});
  while (!text.empty() && (text.back() == '\n' || text.back() == '\f')) text.pop_back();
  return text;
}

// The size of the first page of a PDF file, as pdfinfo gives it: "612 x 792".
std::string page_size(const std::filesystem::path& pdf) {
  const std::string info = run_command({"pdfinfo", pdf.string()});
  const std::size_t at = info.find("Page size:");
  if (at == std::string::npos) return "";
  const std::size_t start = info.find_first_not_of(' ', at + 10);
  return info.substr(start, info.find(" pts", start) - start);
}

// The names of the fonts of a PDF file, from pdffonts.
std::vector<std::string> font_names(const std::filesystem::path& pdf) {
  std::istringstream lines(run_command({"pdffonts", pdf.string()}));
  std::vector<std::string> names;
  std::string line;
  for (int skipped = 0; skipped < 2 && std::getline(lines, line); ++skipped) {
  }
  while (std::getline(lines, line)) names.push_back(line.substr(0, line.find(' ')));
  return names;
}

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
  const auto pixels = [scale](double points) {
    return std::to_string(std::lround(points * scale));
  };
  std::string text = run_command({"pdftotext", "-layout", "-r", std::to_string(CROP_DPI), "-f",
                                  std::to_string(page), "-l", std::to_string(page), "-x",
                                  pixels(LEFT_MARGIN_POINTS + column * column_points), "-y",
                                  pixels(line * LINE_POINTS), "-W", pixels(length * column_points),
                                  "-H", pixels(LINE_POINTS), pdf.string(), "-"});
  while (!text.empty() && (text.back() == '\n' || text.back() == '\f')) text.pop_back();
  return text;
}

class Paper : public ProgramTest {
 protected:
  // A whole measurement of the sample text picked by the menu answer, on an
  // ordinary printer without a feature, its name typed with é and ½ (which
  // the printer gets as code page 437 codes), with the real clock (the
  // figures vary, their places do not); the printer emulator switched off at the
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

// A whole measurement on a printer of the given kind with a special feature
// typed in the capture (Esc typed apart from what follows it, as by hand).
class PrinterKindPaper : public ProgramTest {
 protected:
  // Prints the sample text picked by the menu answer, as an ordinary printer
  // (one copy), with the feature; switches the printer off; returns its PDF.
  std::filesystem::path print(const std::vector<std::string>& emulator_options,
                              const std::string& menu_answer, const std::string& feature) {
    printer_ = std::make_unique<EmulatedPrinter>(dir_, emulator_options);
    dir_.copy_sample_texts();
    start(printer_->device(), {}, dir_.read("KVELTARN.ASC"));
    answer(menu_answer, "make and model: ");
    answer("Kind Test", "Is this a Laser Printer? (Y/N) ");
    answer("n", "Press [Ins] key for ASCII 0.");
    type_feature(feature);
    terminal_.press({"End"});
    if (!feature.empty()) answer("Feature", START_PROMPT_END);
    EXPECT_TRUE(terminal_.wait_for_text(START_PROMPT_END)) << terminal_.snapshot().dump();
    terminal_.press({"Enter"});
    EXPECT_TRUE(terminal_.wait_for_text("Remember . . . press a key to stop the clock . . . "))
        << terminal_.snapshot().dump();
    press_stop_key(terminal_);
    EXPECT_TRUE(terminal_.wait_for_text("Hit any key to continue . . . "))
        << terminal_.snapshot().dump();
    const std::string report_end = "pages of text.\r\n\f";
    EXPECT_TRUE(printer_->wait_for_bytes(printer_->bytes().find(report_end) + report_end.size()));
    terminal_.press({"Space"});
    EXPECT_EQ(terminal_.wait_for_exit(), EXIT_NORMAL);
    EXPECT_EQ(printer_->switch_off(), 0);
    return dir_.path() / "printer.pdf";
  }

  // Types the feature's bytes into the capture, each seen echoed.
  void type_feature(const std::string& feature) {
    std::string echo;
    for (const char byte : feature) {
      if (byte == '\x1b') {
        terminal_.press({"Escape"});
      } else {
        terminal_.type(std::string(1, byte));
      }
      echo += "[ " + std::to_string(static_cast<unsigned char>(byte)) + " ]";
      Snapshot shot;
      EXPECT_TRUE(terminal_.wait_until([&](const Snapshot& s) { return s.row(10) == echo; }, &shot))
          << shot.dump();
    }
  }

  std::unique_ptr<EmulatedPrinter> printer_;
};

// The lines of the normal letter that hold text.
int lines_with_text() {
  std::istringstream lines(normal_letter());
  int count = 0;
  for (std::string line; std::getline(lines, line);) {
    if (std::any_of(line.begin(), line.end(), [](char c) { return c > ' '; })) ++count;
  }
  return count;
}

// The lines of the normal letter that hold a form feed.
int lines_with_a_form_feed() {
  std::istringstream lines(normal_letter());
  int count = 0;
  for (std::string line; std::getline(lines, line);) count += line.find('\f') != std::string::npos;
  return count;
}

// A reset before every line: each line that holds text on a sheet of its
// own, each form feed a blank sheet (a reset skips a page without text, a
// form feed ejects one), and the report on one more.
TEST_F(PrinterKindPaper, LaserResetBeforeEveryLineGivesAPagePerLineOfText) {
  const std::filesystem::path pdf = print({"--printer", "laser"}, "1",
                                          "\x1b"
                                          "E");
  EXPECT_EQ(page_count(pdf), lines_with_text() + lines_with_a_form_feed() + 1);
  EXPECT_EQ(page_size(pdf), "612 x 792");
}

// Emphasized before every line: the whole letter, and the report after it,
// in a bold face.
TEST_F(PrinterKindPaper, DotMatrixEmphasizedPrintsEverythingBold) {
  const std::filesystem::path pdf = print({"--printer", "dot-matrix"}, "1",
                                          "\x1b"
                                          "E");
  const std::vector<std::string> fonts = font_names(pdf);
  ASSERT_FALSE(fonts.empty());
  for (const std::string& font : fonts) EXPECT_NE(font.find("Bold"), std::string::npos) << font;
  EXPECT_EQ(text_in(pdf, 1, {18 + 50 * 7.2, 12, 25 * 7.2}), "QUILLMARSH & ODDENBY LTD.");
}

// Master select with emphasized, italic and 12 cpi (Esc ! I, n = 8 + 64 + 1)
// before every line: the whole letter bold, at 12 characters an inch.
TEST_F(PrinterKindPaper, DotMatrixMasterSelectSetsEveryModeOfItsBits) {
  const std::filesystem::path pdf = print({"--printer", "dot-matrix"}, "1", "\x1b!I");
  const std::vector<std::string> fonts = font_names(pdf);
  ASSERT_FALSE(fonts.empty());
  for (const std::string& font : fonts) EXPECT_NE(font.find("Bold"), std::string::npos) << font;
  EXPECT_EQ(text_in(pdf, 1, {18 + 50 * 6, 12, 25 * 6}), "QUILLMARSH & ODDENBY LTD.");
}

// The wide letter's first heading line, 120 columns long: on an 80-column
// carriage it goes on on the next line; condensed (SI) it fits at 17.1
// characters an inch; on the wide carriage at 10.
TEST_F(PrinterKindPaper, WideLetterWrapsOnTheNarrowCarriage) {
  const std::filesystem::path pdf = print({"--printer", "dot-matrix"}, "2", "");
  EXPECT_EQ(text_in(pdf, 1, {18 + 5 * 7.2, 2 * LINE_POINTS, 35 * 7.2}),
            "HALVERTON GRAIN & FEED CO-OPERATIVE");
  EXPECT_EQ(text_in(pdf, 1, {18, LINE_POINTS, 80 * 7.2}), "");
}

TEST_F(PrinterKindPaper, WideLetterFitsCondensed) {
  const std::filesystem::path pdf = print({"--printer", "dot-matrix"}, "2", "\x0f");
  const double pitch = 72 * 7 / 120.0;
  EXPECT_EQ(text_in(pdf, 1, {18 + 85 * pitch, LINE_POINTS, 35 * pitch}),
            "HALVERTON GRAIN & FEED CO-OPERATIVE");
  EXPECT_EQ(page_size(pdf), "612 x 792");
}

TEST_F(PrinterKindPaper, WideLetterFitsOnTheWideCarriage) {
  const std::filesystem::path pdf = print({"--printer", "dot-matrix", "--wide"}, "2", "");
  const double left = (14.875 - 13.6) / 2 * 72;
  EXPECT_EQ(text_in(pdf, 1, {left + 85 * 7.2, LINE_POINTS, 35 * 7.2}),
            "HALVERTON GRAIN & FEED CO-OPERATIVE");
  EXPECT_EQ(page_size(pdf), "1071 x 792");
}

// Landscape before every line: each orientation command prints the page and
// starts the next at the top margin, the same orientation again too, so each
// line that holds text is on a page of its own, at the top (and each form
// feed ejects a blank sheet).
TEST_F(PrinterKindPaper, LaserLandscapePages) {
  const std::filesystem::path pdf = print({"--printer", "laser"}, "1", "\x1b&l1O");
  EXPECT_EQ(page_size(pdf), "792 x 612");
  EXPECT_EQ(text_in(pdf, 1, {14.4 + 50 * 7.2, 36, 25 * 7.2}), "QUILLMARSH & ODDENBY LTD.");
  EXPECT_EQ(page_count(pdf), lines_with_text() + lines_with_a_form_feed() + 1);
}

// The laser printer's text starts at its top margin, half an inch down.
TEST_F(PrinterKindPaper, LaserTextStartsHalfAnInchDown) {
  const std::filesystem::path pdf = print({"--printer", "laser"}, "1", "");
  EXPECT_EQ(text_in(pdf, 1, {0, 0, 612, 36}), "");
  EXPECT_EQ(text_in(pdf, 1, {18 + 50 * 7.2, 36 + LINE_POINTS, 25 * 7.2}),
            "QUILLMARSH & ODDENBY LTD.");
  EXPECT_EQ(text_in(pdf, 1, {18, 36 + 23 * LINE_POINTS, 17 * 7.2}), "Dear Mrs. Prowse,");
}

}  // namespace
}  // namespace e2e

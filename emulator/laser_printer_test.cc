// The laser printer: each PCL command's effect on the glyphs, the logical
// page in both orientations, and when pages are printed.
#include "emulator/laser_printer.h"
#include "emulator/printed_pages_for_tests.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace kveltar::emulator {
namespace {

constexpr PrinterSetup LASER{PrinterKind::LASER, false, 0};

// The first glyph the bytes put on paper, and the size of its page.
struct Placed {
  Glyph glyph;
  double width = 0;
  double height = 0;
  bool operator==(const Placed&) const = default;
};

// The first glyph "x" of the bytes, and the size of its page.
Placed first_x(const std::string& printed) {
  for (const Page& page : lay_out_pages(printed, LASER)) {
    for (const Glyph& glyph : page.glyphs) {
      if (glyph.byte == 'x') return {glyph, page.width, page.height};
    }
  }
  return {};
}

void PrintTo(const Placed& placed, std::ostream* out) {
  *out << placed.glyph << " on " << placed.width << "x" << placed.height;
}

// Each command's effect on the character "x" that follows it (after a line
// "a" for the spacing).
TEST(LaserPrinter, EachCommandOnTheNextCharacter) {
  struct Case {
    std::string before;
    Placed x;
    const char* what;
  };
  const float pica = 7.2f;
  const Case cases[] = {
      {"", {{18, 36, pica, 'x', 0}, 612, 792}, "10 cpi half an inch down, a quarter inch in"},
      {"\x1b&l1O",
       {{14.4f, 36, pica, 'x', 0}, 792, 612},
       "landscape: the page turned, 0.2 inch in"},
      {"\x1b&l3O", {{14.4f, 36, pica, 'x', 0}, 792, 612}, "reverse landscape"},
      {"\x1b&l1O\x1b&l0O", {{18, 36, pica, 'x', 0}, 612, 792}, "portrait again"},
      {"\x1b&l9O", {{18, 36, pica, 'x', 0}, 612, 792}, "orientation out of range"},
      {"\x1b(s16.67H", {{18, 36, 72 / 16.67f, 'x', 0}, 612, 792}, "pitch"},
      {"\x1b&k2S", {{18, 36, 72 / 16.67f, 'x', 0}, 612, 792}, "pitch mode 2: compressed"},
      {"\x1b&k4S", {{18, 36, 6, 'x', 0}, 612, 792}, "pitch mode 4: 12 cpi"},
      {"\x1b(s12H\x1b&k0S", {{18, 36, pica, 'x', 0}, 612, 792}, "pitch mode 0: 10 cpi"},
      {"\x1b(s3B", {{18, 36, pica, 'x', BOLD}, 612, 792}, "stroke weight 3: bold"},
      {"\x1b(s3B\x1b(s0B", {{18, 36, pica, 'x', 0}, 612, 792}, "stroke weight 0: medium"},
      {"a\n", {{18 + pica, 48, pica, 'x', 0}, 612, 792}, "a line feed keeps the column"},
      {"a\r\n", {{18, 48, pica, 'x', 0}, 612, 792}, "6 lines an inch"},
      {"\x1b&l8Da\r\n", {{18, 45, pica, 'x', 0}, 612, 792}, "8 lines an inch"},
      {"\x1b&l5Da\r\n", {{18, 48, pica, 'x', 0}, 612, 792}, "5 lines an inch is none"},
      {"\x1b&l6E", {{18, 72, pica, 'x', 0}, 612, 792}, "top margin of 6 lines"},
      {"\x1b&l0E", {{18, 0, pica, 'x', 0}, 612, 792}, "no top margin"},
      {"\x1b(s3B\x1b(s12H\x1b&l8D\x1b&l6E\x1b"
       "E",
       {{18, 36, pica, 'x', 0}, 612, 792},
       "reset"},
      {"\x1b&a10L\x1b*p300X",
       {{18, 36, pica, 'x', 0}, 612, 792},
       "commands outside the set skipped"},
      {"\x1b*b3Wabc", {{18, 36, pica, 'x', 0}, 612, 792}, "raster data is not text"},
      {"a\tb\b", {{18 + 8 * pica, 36, pica, 'x', 0}, 612, 792}, "tab and backspace"},
      // Vertical Motion Index: "# = Number of 1/48-inch increments between
      // rows"; at 0 a line feed moves nowhere.
      {"\x1b&l12Ca\r\n", {{18, 54, pica, 'x', 0}, 612, 792}, "VMI 12: a quarter inch"},
      {"\x1b&l8D\x1b&l8Ca\r\n", {{18, 48, pica, 'x', 0}, 612, 792}, "VMI 8: 6 lines an inch"},
      {"\x1b&l0Ca\r\n", {{18, 36, pica, 'x', 0}, 612, 792}, "VMI 0: no vertical motion"},
      {"\x1b&l12C\x1b&l2Ea\r\n", {{18, 54, pica, 'x', 0}, 612, 792}, "top margin in VMI lines"},
      {"\x1b&l-1Ca\r\n", {{18, 48, pica, 'x', 0}, 612, 792}, "a negative VMI is none"},
      {"\x1b&l12C\x1b"
       "Ea\r\n",
       {{18, 48, pica, 'x', 0}, 612, 792},
       "a reset sets the VMI back"},
      // Line Termination: "0 CR=CR; LF=LF; FF=FF, 1 CR=CR+LF; LF=LF; FF=FF,
      // 2 CR=CR; LF=CR+LF; FF=CR+FF, 3 CR=CR+LF; LF=CR+LF; FF=CR+FF".
      {"\x1b&k0Ga\n", {{18 + pica, 48, pica, 'x', 0}, 612, 792}, "mode 0: LF alone"},
      {"\x1b&k1Ga\r", {{18, 48, pica, 'x', 0}, 612, 792}, "mode 1: CR adds LF"},
      {"\x1b&k1Ga\n", {{18 + pica, 48, pica, 'x', 0}, 612, 792}, "mode 1: LF alone"},
      {"\x1b&k2Ga\n", {{18, 48, pica, 'x', 0}, 612, 792}, "mode 2: LF adds CR"},
      {"\x1b&k2Ga\r", {{18, 36, pica, 'x', 0}, 612, 792}, "mode 2: CR alone"},
      {"\x1b&k2Ga\f", {{18, 36, pica, 'x', 0}, 612, 792}, "mode 2: FF adds CR"},
      {"\x1b&k1Ga\f", {{18 + pica, 36, pica, 'x', 0}, 612, 792}, "mode 1: FF alone"},
      {"\x1b&k3Ga\r", {{18, 48, pica, 'x', 0}, 612, 792}, "mode 3: CR adds LF"},
      {"\x1b&k3Ga\n", {{18, 48, pica, 'x', 0}, 612, 792}, "mode 3: LF adds CR"},
      {"\x1b&k4Ga\n", {{18 + pica, 48, pica, 'x', 0}, 612, 792}, "mode 4 is none"},
      {"\x1b&k2G\x1b"
       "Ea\n",
       {{18 + pica, 48, pica, 'x', 0}, 612, 792},
       "a reset sets mode 0 back"},
      {"\x1b&k2G\x1b&l1Oa\n", {{14.4f, 48, pica, 'x', 0}, 792, 612}, "an orientation keeps it"},
  };
  for (const Case& c : cases) EXPECT_EQ(first_x(c.before + "x"), c.x) << c.what;
}

std::string repeated(const std::string& text, int count) {
  std::string all;
  for (int i = 0; i < count; ++i) all += text;
  return all;
}

std::string lines(int count) { return repeated("line\r\n", count); }

// How many pages come out, and how many lines the first holds.
TEST(LaserPrinter, PagesPrinted) {
  struct Case {
    std::string printed;
    std::size_t pages;
    const char* what;
  };
  const Case cases[] = {
      {"", 0, "nothing"},
      // PCL 5 Technical Reference: "The Form Feed (FF) control code advances
      // the current active position (CAP) to the same horizontal position at
      // the top of the text area on the next page": an empty page comes out
      // as a blank sheet. A reset "prints any partial pages of data which
      // may have been received": a page that holds nothing it skips.
      {"\f\f", 2, "a form feed ejects a sheet from an empty page too"},
      {"\r\n\x1b"
       "E",
       0, "a reset prints no page without text"},
      {"a\f", 1, "a form feed"},
      {"a\fb", 2, "text after a form feed"},
      {"a", 1, "the last page at the end"},
      {"a\x1b"
       "E\x1b"
       "Eb",
       2, "a reset prints a page that holds text"},
      {"a\x1b&l1Ob", 2, "a change of orientation prints the page"},
      // Logical Page Orientation: "All data received prior to this command is
      // printed, and a Form Feed and Carriage Return executed", whatever
      // the value; a page without text is not printed for it.
      {"\x1b&l1Oa\x1b&l1Ob", 2, "the same orientation again prints the page"},
      {"\x1b&l0O\x1b&l0Oa", 1, "an orientation on an empty page prints none"},
      {lines(60), 1, "60 lines fill a page"},
      {lines(61), 2, "the 61st line is on the next"},
      {"\x1b&l1O" + lines(45), 1, "45 lines in landscape"},
      {"\x1b&l1O" + lines(46), 2, "the 46th on the next"},
      {"\x1b&l10F" + lines(11), 2, "a text length of 10 lines"},
      {"\x1b&l8D" + lines(80), 1, "80 lines at 8 lines an inch"},
      {"\x1b&l8D" + lines(81), 2, "the 81st on the next"},
      // Vertical Motion Index: the text length stays 10 in, 40 lines of 1/4 in.
      {"\x1b&l12C" + lines(40), 1, "40 lines at VMI 12"},
      {"\x1b&l12C" + lines(41), 2, "the 41st on the next"},
      {"\x1b&l0C" + lines(200), 1, "VMI 0: every line on the first"},
      // Number of Copies: "prints the specified number of copies of each
      // page", "# = Number of copies (1 to 32767 maximum)", the number in
      // force when the page is printed.
      {"\x1b&l3Xa\f", 3, "three copies"},
      {"\x1b&l3Xa\fb", 6, "three copies of each page"},
      {"a\x1b&l2X\f", 2, "the number when the page is printed"},
      {"\x1b&l2Xa\x1b"
       "Eb",
       3, "a reset prints the page held, then one copy again"},
      {"\x1b&l2X\x1b&l1Oa", 2, "an orientation keeps the copies"},
      {"\x1b&l0Xa", 1, "0 copies is none"},
      {"\x1b&l3X", 0, "copies of nothing"},
      // Paper Source: "0 = Print the current page (paper source remains
      // unchanged)"; a tray (1 to 6) prints it too; a page without text is
      // not printed for it.
      {"a\x1b&l0Hb", 2, "Esc & l 0 H prints the page"},
      {"\x1b&l0Ha", 1, "an empty page is not printed for it"},
      {"a\x1b&l1Hb", 2, "a tray prints the page too"},
      {"a\x1b&l9Hb", 1, "a source the printer lacks is none"},
      {"\x1b&l2Xa\x1b&l0H", 2, "the copies of the page printed"},
      // Line Termination 1: CR=CR+LF, so a carriage return ends a line.
      {"\x1b&k1G" + repeated("line\r", 60), 1, "60 lines ended by CR"},
      {"\x1b&k1G" + repeated("line\r", 61), 2, "the 61st on the next"},
  };
  for (const Case& c : cases) EXPECT_EQ(lay_out_pages(c.printed, LASER).size(), c.pages) << c.what;
}

TEST(LaserPrinter, TextBeyondTheRightMarginIsClippedUnlessItWraps) {
  struct Case {
    std::string printed;
    std::vector<std::string> lines;
    const char* what;
  };
  const std::string long_line = std::string(80, 'w') + "xy";
  const Case cases[] = {
      {long_line, {std::string(80, 'w')}, "clipped at 80 columns"},
      {"\x1b&s0C" + long_line, {std::string(80, 'w'), "xy"}, "end-of-line wrap"},
      {"\x1b&s0C\x1b&s1C" + long_line, {std::string(80, 'w')}, "wrap off again"},
  };
  for (const Case& c : cases) {
    const std::vector<Page> pages = lay_out_pages(c.printed, LASER);
    ASSERT_EQ(pages.size(), 1u) << c.what;
    std::vector<std::string> text = page_text(pages[0], 18, 7.2);
    text.erase(text.begin(), text.begin() + 3);  // the top margin
    EXPECT_EQ(text, c.lines) << c.what;
  }
  const std::vector<Page> landscape = lay_out_pages("\x1b&l1O" + std::string(110, 'w'), LASER);
  EXPECT_EQ(landscape.at(0).glyphs.size(), 106u) << "10.6 inches in landscape";
  // At 0.1 characters an inch a character is wider than the line: it never
  // fits, wrap or not, and nothing lands beyond the page.
  for (const std::string wrap : {"", "\x1b&s0C"}) {
    EXPECT_TRUE(lay_out_pages(wrap + "\x1b(s0.1Hxy", LASER).empty()) << "wrap: " << !wrap.empty();
  }
}

// Line termination 2 (LF=CR+LF): "a LF b LF c FF" prints its letters down
// the left margin, not a staircase.
TEST(LaserPrinter, LineTerminationTwoReturnsTheCarriageAtEachLineFeed) {
  const std::vector<Page> pages = lay_out_pages("\x1b&k2Ga\nb\nc\f", LASER);
  ASSERT_EQ(pages.size(), 1u);
  std::vector<std::string> text = page_text(pages[0], 18, 7.2);
  text.erase(text.begin(), text.begin() + 3);  // the top margin
  EXPECT_EQ(text, (std::vector<std::string>{"a", "b", "c"}));
}

// Each copy is the page, glyph for glyph.
TEST(LaserPrinter, CopiesAreThePage) {
  const std::vector<Page> pages = lay_out_pages("\x1b&l2Xone\r\ftwo", LASER);
  ASSERT_EQ(pages.size(), 4u);
  EXPECT_EQ(pages[0].glyphs, pages[1].glyphs);
  EXPECT_EQ(pages[2].glyphs, pages[3].glyphs);
  EXPECT_EQ(page_text(pages[3], 18, 7.2).back(), "two");
}

// The program's run with the feature Esc E: every line a page of its own,
// and the form feed after a reset a blank sheet.
TEST(LaserPrinter, ResetBeforeEveryLinePrintsALineAPage) {
  const std::string printed =
      "\x1b"
      "Eone\r\n\x1b"
      "E\r\n\x1b"
      "Etwo\r\n\x1b"
      "E\f\r\n\x1b"
      "Ethree\r\n";
  const std::vector<Page> pages = lay_out_pages(printed, LASER);
  ASSERT_EQ(pages.size(), 4u);
  EXPECT_TRUE(pages[2].glyphs.empty());
  EXPECT_EQ(page_text(pages[3], 18, 7.2).back(), "three");
}

// The paper: --paper's size is the user default a reset returns to; a page
// size command (Esc & l # A) prints the page and starts one of its size.
// The logical page is the PCL 5 Technical Reference's: A4 portrait 71 dots
// (at 300 an inch) in and 2338 wide, 64 lines of text at 6 lpi.
TEST(LaserPrinter, PaperSizes) {
  constexpr PrinterSetup A4_LASER{PrinterKind::LASER, false, 0, PaperSize::A4};
  struct Case {
    std::string printed;
    PrinterSetup setup;
    std::vector<std::pair<double, double>> sizes;  // points
    const char* what;
  };
  const std::pair<double, double> letter{612, 792};
  const std::pair<double, double> a4{2480 * 72 / 300.0, 3508 * 72 / 300.0};
  const Case cases[] = {
      {"a", A4_LASER, {a4}, "--paper a4"},
      {"a\x1b&l26Ab", LASER, {letter, a4}, "the page size command prints the page"},
      {"\x1b&l26Aa\x1b"
       "Eb",
       LASER,
       {a4, letter},
       "a reset returns to the user default"},
      {"\x1b&l26Aa\x1b&l9Ab", LASER, {a4}, "a size the printer lacks changes nothing"},
      {lines(64), A4_LASER, {a4}, "64 lines fill an A4 page"},
      {lines(65), A4_LASER, {a4, a4}, "the 65th on the next"},
      {"\x1b&l1O\x1b&l26A" + lines(46),
       LASER,
       {{a4.second, a4.first}, {a4.second, a4.first}},
       "A4 landscape: 46 lines, a page and one line"},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<double, double>> sizes;
    for (const Page& page : lay_out_pages(c.printed, c.setup)) {
      sizes.emplace_back(std::round(page.width * 100) / 100, std::round(page.height * 100) / 100);
    }
    std::vector<std::pair<double, double>> wanted;
    for (const auto& [width, height] : c.sizes) {
      wanted.emplace_back(std::round(width * 100) / 100, std::round(height * 100) / 100);
    }
    EXPECT_EQ(sizes, wanted) << c.what;
  }
  EXPECT_EQ(first_x("\x1b&l26Ax").glyph, (Glyph{71 * 72 / 300.0f, 36, 7.2f, 'x', 0}));
}

// A job's end (the line closed, the page time-out) prints the page the
// printer holds and forgets a command cut off; the next job starts a page.
TEST(LaserPrinter, JobsEndPrintsThePageAndDropsACommandCutOff) {
  struct Collect final : PageSink {
    void page_done(Page page) override { pages.push_back(std::move(page)); }
    std::vector<Page> pages;
  };
  Collect sink;
  LaserPrinter printer(&sink, PaperSize::LETTER);
  printer.feed("one\x1b&l");
  printer.end_job();
  printer.end_job();  // nothing more held: nothing more printed
  printer.feed("1Otwo");
  printer.finish();
  ASSERT_EQ(sink.pages.size(), 2u);
  EXPECT_EQ(page_text(sink.pages[0], 18, 7.2).back(), "one");
  EXPECT_EQ(page_text(sink.pages[1], 18, 7.2).back(), "1Otwo");
}

}  // namespace
}  // namespace kveltar::emulator

// How printed bytes land on the pages of the plain line printer: the head's
// movements, what is not printed, where pages end, and the stream taken a
// byte at a time whatever its commands.
#include "emulator/page_layout.h"
#include "emulator/line_printer.h"
#include "emulator/printed_pages_for_tests.h"
#include "emulator/printer_kind.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace kveltar::emulator {
namespace {

constexpr double LEFT = 18;    // a quarter inch
constexpr double PITCH = 7.2;  // 10 characters an inch
// The 8 inches of text, 576 points, shared by 132 columns: about 4.36 points each.
constexpr double CONDENSED = 576.0 / 132;

// The pitch must be the one the page was ejected with, since columns come from rounding (x - LEFT)
// / pitch: condensed column 10 lies 43.6 points in and would read as column 6 at 7.2.
std::vector<std::string> texts(const Page& page, double pitch = PITCH) {
  return page_text(page, LEFT, pitch);
}

TEST(PageLayout, HeadMovementsOnOnePage) {
  struct Case {
    std::string printed;
    std::vector<std::string> lines;
    const char* what;
  };
  const Case cases[] = {
      {"one\r\ntwo\r\n", {"one", "two"}, "carriage return and line feed"},
      {"ab\ncd", {"ab", "  cd"}, "a line feed alone keeps the column"},
      {"abc\rX", {"Xbc"}, "a carriage return alone goes back over the line"},
      {"a\tb\tc", {"a       b       c"}, "tab stops every 8 columns"},
      {"12345678\tx", {"12345678        x"}, "a tab at a stop goes to the next one"},
      {"ring\a\r\n", {"ring"}, "the bell is not printed"},
      {"x\x1b"
       "Ey\x1b[1mz",
       {"xyz"},
       "printer commands are not printed"},
      {"x\x1b&l1Oy\x1b(s16.67Hz", {"xyz"}, "nor are PCL commands, nor obeyed"},
      {std::string("a\x1bK\x02\x00\x41\x42"
                   "b",
                   8),
       {"ab"},
       "a bit image's data is not text"},
      {std::string("a\x00\x0e\x7f"
                   "b",
                   5),
       {"ab"},
       "other control codes are not printed"},
      {"caf\x82 \xab\xdb", {"café ½█"}, "bytes 128-255 are code page 437 characters"},
  };
  for (const Case& c : cases) {
    const std::vector<Page> pages = lay_out_pages(c.printed);
    ASSERT_EQ(pages.size(), 1u) << c.what;
    EXPECT_EQ(texts(pages[0]), c.lines) << c.what;
  }
}

TEST(PageLayout, BackspaceStrikesTheColumnAgain) {
  const std::vector<Page> pages = lay_out_pages("a_\b\bb=");
  ASSERT_EQ(pages.size(), 1u);
  std::string struck;
  for (const Glyph& glyph : pages[0].glyphs)
    struck += std::to_string(std::lround((glyph.x - LEFT) / PITCH)) + glyph.byte;
  EXPECT_EQ(struck, "0a1_0b1=");
}

TEST(PageLayout, LetterPageOf66LinesFromTheTopEdge) {
  const std::vector<Page> pages = lay_out_pages("\r\nx");
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].width, 612);
  EXPECT_EQ(pages[0].height, 792);
  ASSERT_EQ(pages[0].glyphs.size(), 1u);
  EXPECT_EQ(pages[0].glyphs[0], (Glyph{18, 12, 7.2f, 'x', 0}));
}

TEST(PageLayout, LongLineCondensesItsPageAndWrapsAfter132Columns) {
  // The 132 w's fill columns 0 to 131, so x wraps to the next line. The whole page is condensed
  // when ejected, its short second row too, and the next page starts again at normal pitch.
  const std::vector<Page> pages = lay_out_pages(std::string(132, 'w') + "xy\fshort");
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(texts(pages[0], CONDENSED), (std::vector<std::string>{std::string(132, 'w'), "xy"}));
  EXPECT_FLOAT_EQ(pages[0].glyphs[0].width, static_cast<float>(CONDENSED));
  EXPECT_FLOAT_EQ(pages[1].glyphs[0].width, 7.2f);
}

TEST(PageLayout, PageEnds) {
  struct Case {
    std::string printed;
    std::size_t pages;
    const char* what;
  };
  std::string sixty_six_lines;
  for (int i = 0; i < 66; ++i) sixty_six_lines += "line\r\n";
  const Case cases[] = {
      {"", 0, "nothing printed"},
      {"\a\x1b"
       "E",
       0, "nothing printed but a bell and a command"},
      {"a\fb", 2, "a form feed"},
      {"a\f", 1, "a form feed at the end leaves no page behind it"},
      {"a\f\f", 2, "a form feed on an empty page ejects it blank"},
      {"\r\n", 1, "a line fed"},
      {sixty_six_lines, 1, "66 lines fill a page"},
      {sixty_six_lines + "more", 2, "the 67th line starts the next page"},
      {sixty_six_lines + "\f", 2, "a form feed after a full page ejects a blank one"},
      {"a\x1b*b5W\f\f\f\f\fb", 1, "a command's data holds no form feeds"},
      {"a\x1b", 1, "a command cut off by the end is dropped"},
  };
  for (const Case& c : cases) EXPECT_EQ(lay_out_pages(c.printed).size(), c.pages) << c.what;
}

// Whatever the chunks the bytes come in, the pages are the same.
TEST(PageLayout, StreamTakenAByteAtATimeGivesTheSamePages) {
  const std::string printed = "a\x1b&l1O\x1b(s3B b\x1bK\x03\x00xyz c\r\n\x1b[1md\f\x1b*b2Wqqe";
  for (const PrinterKind kind : {PrinterKind::LINE, PrinterKind::DOT_MATRIX, PrinterKind::LASER}) {
    const std::vector<Page> whole = lay_out_pages(printed, {kind});
    // The model holds a bare pointer to its sink, so the sink has to live until finish has handed
    // on the last page.
    struct Keep final : PageSink {
      void page_done(Page page) override { pages.push_back(std::move(page)); }
      std::vector<Page> pages;
    } kept;
    const auto model = PrinterModel::make({kind}, &kept);
    for (const char byte : printed) model->feed(byte);
    model->finish();
    EXPECT_EQ(kept.pages, whole) << kind_name(kind);
  }
}

// A line printer's time is its rate's for every byte, commands included,
// and for each byte once: also for the bytes fed again after a command that
// ends before the last byte gathered.
TEST(PageLayout, LinePrinterTakesItsTimeForEveryByteOnce) {
  const std::string streams[] = {
      "plain text\r\n",
      "a\x1b\x1b"
      "b",
      "\x1b(s3\rB",
      "\x1b&l1\x01xy",
      "x\x1b",
      "\x1b*b2Wqq\x1b&l1O",
  };
  for (const std::string& printed : streams) {
    const auto model = PrinterModel::make({PrinterKind::LINE, false, 1000}, nullptr);
    model->feed(printed);
    model->finish();
    EXPECT_NEAR(model->busy_seconds(), printed.size() / 1000.0, 1e-9)
        << testing::PrintToString(printed);
  }
}

// A command that never ends is dropped at LONGEST_COMMAND bytes: what
// follows it is text again.
TEST(PageLayout, RunawayCommandIsDroppedAndTheTextAfterItPrinted) {
  const std::string runaway = "\x1b&l" + std::string(LONGEST_COMMAND, '1');
  const std::vector<Page> pages = lay_out_pages(runaway + "xy");
  ASSERT_EQ(pages.size(), 1u);
  const std::vector<std::string> lines = texts(pages[0]);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].ends_with("xy")) << lines[0];
}

TEST(PageLayout, ThousandsOfFormFeedsAndEndlessLinesStayBounded) {
  // Each page is handed on as it ends; a page keeps at most MOST_GLYPHS.
  struct Count final : PageSink {
    void page_done(Page page) override {
      ++pages;
      most = std::max(most, page.glyphs.size());
    }
    std::size_t pages = 0;
    std::size_t most = 0;
  };
  for (const PrinterKind kind : {PrinterKind::LINE, PrinterKind::DOT_MATRIX, PrinterKind::LASER}) {
    Count count;
    const auto model = PrinterModel::make({kind}, &count);
    // The carriage return matters because a form feed leaves the line printer's column where it
    // was.
    for (int i = 0; i < 100'000; ++i) model->feed("x\r\f");
    // Each backspace returns to the same column, so no line wraps and all 200,000 strikes fall on
    // one page, far beyond the cap. finish ejects it as page 100,001.
    for (int i = 0; i < 200'000; ++i) model->feed("x\b");  // one column struck again and again
    model->finish();
    EXPECT_EQ(count.pages, 100'001u) << kind_name(kind);
    EXPECT_EQ(count.most, MOST_GLYPHS) << kind_name(kind);
  }
}

TEST(PageLayout, KindNames) {
  // The kinds are listed by hand, so a new one is checked only once it is added here.
  for (const PrinterKind kind : {PrinterKind::LINE, PrinterKind::DOT_MATRIX, PrinterKind::LASER}) {
    EXPECT_EQ(kind_named(kind_name(kind)), kind);
  }
  EXPECT_EQ(kind_name(PrinterKind::DOT_MATRIX), "dot-matrix");
  EXPECT_EQ(kind_named("inkjet"), std::nullopt);
}

// A4 paper for the impact printers is the 12 in fanfold: 72 lines of a line
// printer, a 12 in form for the dot-matrix printer (Esc @ keeps it).
TEST(PageLayout, A4FanfoldIsTwelveInchesLong) {
  struct Case {
    PrinterKind kind;
    std::string printed;
    std::size_t pages;
    const char* what;
  };
  std::string lines72;
  for (int i = 0; i < 72; ++i) lines72 += "line\r\n";
  const Case cases[] = {
      {PrinterKind::LINE, lines72, 1, "72 lines fill a line printer's form"},
      {PrinterKind::LINE, lines72 + "x", 2, "the 73rd on the next"},
      {PrinterKind::DOT_MATRIX, lines72, 1, "72 lines at 1/6 in fill a dot-matrix form"},
      {PrinterKind::DOT_MATRIX, "\x1b@" + lines72 + "x", 2, "Esc @ keeps the 12 in form"},
  };
  for (const Case& c : cases) {
    const std::vector<Page> pages = lay_out_pages(c.printed, {c.kind, false, 0, PaperSize::A4});
    ASSERT_EQ(pages.size(), c.pages) << c.what;
    EXPECT_EQ(pages[0].height, 12 * POINTS_PER_INCH) << c.what;
  }
}

}  // namespace
}  // namespace kveltar::emulator

// The dot-matrix printer: each ESC/P command's effect on the glyphs, the
// layout of its continuous paper, and the time its head and paper take.
#include "emulator/dot_matrix_printer.h"
#include "emulator/printed_pages_for_tests.h"

#include <gtest/gtest.h>

#include <string>

namespace kveltar::emulator {
namespace {

constexpr PrinterSetup DOT_MATRIX{PrinterKind::DOT_MATRIX, false, 100};

// The first glyph "x" the bytes put on paper.
Glyph first_x(const std::string& printed) {
  for (const Page& page : lay_out_pages(printed, DOT_MATRIX)) {
    for (const Glyph& glyph : page.glyphs) {
      if (glyph.byte == 'x') return glyph;
    }
  }
  return {};
}

// Each command's effect on the character "x" that follows it (after a line
// "a" for the spacing): where it lands, how wide and in what style.
TEST(DotMatrixPrinter, EachCommandOnTheNextCharacter) {
  struct Case {
    std::string before;
    Glyph x;
    const char* what;
  };
  const float pica = 7.2f;
  const Case cases[] = {
      {"", {18, 0, pica, 'x', 0}, "10 cpi at the top of the form, a quarter inch in"},
      {"\x1b"
       "E",
       {18, 0, pica, 'x', BOLD},
       "Esc E emphasized"},
      {"\x1b"
       "E\x1b"
       "F",
       {18, 0, pica, 'x', 0},
       "Esc F ends it"},
      {"\x1bG", {18, 0, pica, 'x', DOUBLE_STRIKE}, "Esc G double-strike"},
      {"\x1bG\x1bH", {18, 0, pica, 'x', 0}, "Esc H ends it"},
      {"\x1b-1", {18, 0, pica, 'x', UNDERLINED}, "Esc - 1 underline"},
      {std::string("\x1b-\x01\x1b-\x00", 6), {18, 0, pica, 'x', 0}, "Esc - 0 ends it"},
      {"\x1bM", {18, 0, 6, 'x', 0}, "Esc M 12 cpi"},
      {"\x1bg", {18, 0, 4.8f, 'x', 0}, "Esc g 15 cpi"},
      {"\x1bM\x1bP", {18, 0, pica, 'x', 0}, "Esc P 10 cpi"},
      {"\x0f", {18, 0, 4.2f, 'x', 0}, "SI condensed, 17.1 cpi"},
      {"\x1b\x0f", {18, 0, 4.2f, 'x', 0}, "Esc SI condensed"},
      {"\x1bM\x0f", {18, 0, 3.6f, 'x', 0}, "condensed elite, 20 cpi"},
      {"\x1bg\x0f", {18, 0, 4.8f, 'x', 0}, "no condensed at 15 cpi"},
      {"\x0f\x12", {18, 0, pica, 'x', 0}, "DC2 ends condensed"},
      {"\x1bW1", {18, 0, 14.4f, 'x', 0}, "Esc W 1 double width"},
      {std::string("\x1bW\x01\x1bW\x00", 6), {18, 0, pica, 'x', 0}, "Esc W 0 ends it"},
      {"\x0e", {18, 0, 14.4f, 'x', 0}, "SO double width for the line"},
      {"\x0e\x14", {18, 0, pica, 'x', 0}, "DC4 ends it"},
      {"\x0e\x1b@", {18, 0, pica, 'x', 0}, "Esc @ ends it"},
      {"\x0e"
       "a\n",
       {18, 12, pica, 'x', 0},
       "a line feed ends SO"},
      {"a\n", {18, 12, pica, 'x', 0}, "1/6 inch line spacing"},
      {"\x1b"
       "0a\n",
       {18, 9, pica, 'x', 0},
       "Esc 0 1/8 inch"},
      {"\x1b"
       "3\x48"
       "a\n",
       {18, 24, pica, 'x', 0},
       "Esc 3 72: 72/216 inch"},
      {"\x1b"
       "A\x18"
       "a\n",
       {18, 24, pica, 'x', 0},
       "Esc A 24: 24/72 inch"},
      {"\x1b"
       "A\x56"
       "a\n",
       {18, 12, pica, 'x', 0},
       "Esc A 86 is out of range"},
      {"\x1b"
       "0\x1b"
       "2a\n",
       {18, 12, pica, 'x', 0},
       "Esc 2 1/6 inch"},
      {"\x1b"
       "E\x1bM\x1b-1\x1b"
       "0\x1b@a\n",
       {18, 12, pica, 'x', 0},
       "Esc @ resets every mode"},
      {"\x1bx1", {18, 0, pica, 'x', 0}, "letter quality looks the same"},
      {"\x1bs1\x1bU1", {18, 0, pica, 'x', 0}, "half speed and one direction look the same"},
      {"\x1b"
       "4",
       {18, 0, pica, 'x', ITALIC},
       "Esc 4 italic"},
      {"\x1b"
       "4\x1b"
       "5",
       {18, 0, pica, 'x', 0},
       "Esc 5 ends it"},
      {"\x1bMa\x1bp1", {18 + 6, 0, pica, 'x', 0}, "Esc p 1 proportional: 10 cpi on average"},
      {"\x1b"
       "1a\n",
       {18, 7, pica, 'x', 0},
       "Esc 1 7/72 inch"},
      {"\x1b\x19"
       "1",
       {18, 0, pica, 'x', 0},
       "Esc EM n, the paper source: n is not printed"},
      {"\x0e\t", {18 + 57.6f, 0, 14.4f, 'x', 0}, "a tab stop keeps its place in double width"},
      {"\x1bM\t", {18 + 57.6f, 0, 6, 'x', 0}, "and at 12 cpi"},
      {std::string("\x1bk\x01\x1b$\x10\x00", 7),
       {18, 0, pica, 'x', 0},
       "commands outside the set skipped"},
      {std::string("\x1bK\x02\x00"
                   "ab",
                   6),
       {18, 0, pica, 'x', 0},
       "a bit image's data is not text"},
      {"ab\rc\n", {18, 12, pica, 'x', 0}, "a carriage return"},
      {"abcd\b\b", {18 + 2 * pica, 0, pica, 'x', 0}, "backspace"},
      {"a\t", {18 + 8 * pica, 0, pica, 'x', 0}, "a tab to the next stop of 8"},
      {"a\x1b&l1O", {18 + pica, 0, pica, 'x', 0}, "Esc & is ESC/P's: 3 bytes (l 1 O) skipped"},
  };
  for (const Case& c : cases) EXPECT_EQ(first_x(c.before + "x"), c.x) << c.what;
}

// Esc ! n, master select: it "selects any combination of several font
// attributes and enhancements by setting or clearing the appropriate bit",
// and "cancels any attributes or enhancements that are not selected"; "if
// both proportional and condensed are selected, proportional overrides
// condensed".
TEST(DotMatrixPrinter, MasterSelectOnTheNextCharacter) {
  struct Case {
    std::string before;
    Glyph x;
    const char* what;
  };
  const float pica = 7.2f;
  const std::string master = "\x1b!";
  const Case cases[] = {
      {master + '\x01', {18, 0, 6, 'x', 0}, "bit 0: 12 cpi"},
      {master + '\x02', {18, 0, pica, 'x', 0}, "bit 1: proportional, 10 cpi on average"},
      {master + '\x04', {18, 0, 4.2f, 'x', 0}, "bit 2: condensed"},
      {master + '\x05', {18, 0, 3.6f, 'x', 0}, "12 cpi condensed: 20 cpi"},
      {master + '\x06', {18, 0, pica, 'x', 0}, "proportional overrides condensed"},
      {master + '\x08', {18, 0, pica, 'x', BOLD}, "bit 3: emphasized"},
      {master + '\x10', {18, 0, pica, 'x', DOUBLE_STRIKE}, "bit 4: double-strike"},
      {master + '\x20', {18, 0, 14.4f, 'x', 0}, "bit 5: double width"},
      {master + '\x40', {18, 0, pica, 'x', ITALIC}, "bit 6: italic"},
      {master + '\x80', {18, 0, pica, 'x', UNDERLINED}, "bit 7: underline"},
      {master + '\xff',
       {18, 0, 14.4f, 'x', BOLD | DOUBLE_STRIKE | ITALIC | UNDERLINED},
       "every bit"},
      {"\x1bg" + master + std::string(1, '\0'), {18, 0, pica, 'x', 0}, "0 cancels 15 cpi"},
      {"\x1b"
       "E\x1b-1\x0f\x1bW1" +
           master + std::string(1, '\0'),
       {18, 0, pica, 'x', 0},
       "0 cancels every mode"},
      {"\x0e" + master + std::string(1, '\0'), {18, 0, pica, 'x', 0}, "0 ends SO too"},
      {master + '\x08' + "\x1b@", {18, 0, pica, 'x', 0}, "Esc @ resets them"},
  };
  for (const Case& c : cases) EXPECT_EQ(first_x(c.before + "x"), c.x) << c.what;
}

// Esc ! 4, condensed, fits as many characters on the carriage as SI.
TEST(DotMatrixPrinter, MasterSelectCondensedFitsTheCarriage) {
  const std::vector<Page> pages =
      lay_out_pages("\x1b!\x04" + std::string(137, 'w') + "xy", DOT_MATRIX);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(page_text(pages[0], 18, 4.2), (std::vector<std::string>{std::string(137, 'w'), "xy"}));
}

// Tab stops: "when the unit is switched on, horizontal tab positions are set
// every 8 columns at 10 cpi", and "even if the character width is changed
// after the horizontal tab positions are set, those horizontal tab setting
// positions do not change". A tab with no stop left on the carriage is
// ignored ("if there is no space to perform a tab at the right of the
// current position"); the blanks it passes are not underlined.
TEST(DotMatrixPrinter, TabStopsStayAtEveryEighthColumnOf10Cpi) {
  struct Case {
    std::string before;
    Glyph x;
    const char* what;
  };
  const Case cases[] = {
      {"\t\t", {18 + 115.2f, 0, 7.2f, 'x', 0}, "the second stop, 1.6 in"},
      {"\x1bW1\t", {18 + 57.6f, 0, 14.4f, 'x', 0}, "double width: 0.8 in"},
      {"\x0f\t", {18 + 57.6f, 0, 4.2f, 'x', 0}, "condensed: 0.8 in"},
      {"\x1bg\t", {18 + 57.6f, 0, 4.8f, 'x', 0}, "15 cpi: 0.8 in"},
      {std::string(79, 'a') + "\t\t",
       {18, 12, 7.2f, 'x', 0},
       "to the carriage's end, then no stop left: the next line"},
  };
  for (const Case& c : cases) EXPECT_EQ(first_x(c.before + "x"), c.x) << c.what;
  const std::vector<Page> pages = lay_out_pages("\x1b-1a\tb", DOT_MATRIX);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].glyphs.size(), 2u) << "a tab's blanks are not underlined";
}

TEST(DotMatrixPrinter, UnderlinedSpacesAreMarked) {
  const std::vector<Page> pages = lay_out_pages("\x1b-1a b", DOT_MATRIX);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].glyphs.size(), 3u);
  EXPECT_EQ(pages[0].glyphs[1].byte, ' ');
}

TEST(DotMatrixPrinter, LineFeedReturnsTheCarriage) {
  const std::vector<Page> pages = lay_out_pages("ab\ncd", DOT_MATRIX);
  EXPECT_EQ(page_text(pages.at(0), 18, 7.2), (std::vector<std::string>{"ab", "cd"}));
}

// A line longer than the carriage goes on on the next line, at any pitch.
TEST(DotMatrixPrinter, CarriageWidths) {
  struct Case {
    bool wide;
    std::string mode;
    std::size_t fits;
    double pitch;
  };
  const Case cases[] = {
      {false, "", 80, 7.2}, {false, "\x0f", 137, 4.2}, {false, "\x1bM", 96, 6},
      {true, "", 136, 7.2}, {true, "\x0f", 233, 4.2},
  };
  for (const Case& c : cases) {
    const PrinterSetup setup{PrinterKind::DOT_MATRIX, c.wide, 0};
    const std::vector<Page> pages = lay_out_pages(c.mode + std::string(c.fits, 'w') + "xy", setup);
    ASSERT_EQ(pages.size(), 1u);
    const double left = c.wide ? (14.875 - 13.6) / 2 * 72 : 18;
    EXPECT_EQ(page_text(pages[0], left, c.pitch),
              (std::vector<std::string>{std::string(c.fits, 'w'), "xy"}))
        << c.fits << (c.wide ? " wide" : "");
    EXPECT_DOUBLE_EQ(pages[0].width, (c.wide ? 14.875 : 8.5) * 72);
  }
}

TEST(DotMatrixPrinter, FormLengths) {
  struct Case {
    std::string setting;
    double height;  // points
    int lines;      // line feeds to the next form
    const char* what;
  };
  const Case cases[] = {
      {"", 792, 66, "11 inches of 66 lines"},
      {"\x1b"
       "C\x21",
       396, 33, "Esc C 33: 33 lines"},
      {std::string("\x1b"
                   "C\x00\x06",
                   4),
       432, 36, "Esc C 0 6: 6 inches"},
      {"\x1b"
       "0\x1b"
       "C\x58",
       792, 88, "88 lines of 1/8 inch"},
      {std::string("\x1b"
                   "C\x00\x17",
                   4),
       792, 66, "23 inches is out of range"},
      {"\x1b"
       "C\x80",
       792, 66, "128 lines is out of range"},
  };
  for (const Case& c : cases) {
    const std::string lines(static_cast<std::size_t>(c.lines), '\n');
    const std::vector<Page> pages = lay_out_pages(c.setting + "a" + lines + "b", DOT_MATRIX);
    ASSERT_EQ(pages.size(), 2u) << c.what;
    EXPECT_EQ(pages[0].height, c.height) << c.what;
    EXPECT_EQ(pages[1].glyphs.at(0).top, 0) << c.what;
  }
}

// A form length set on a page that holds text: the page comes out at its own
// length with every glyph on it, and the new form starts on the head's line.
TEST(DotMatrixPrinter, FormLengthSetMidPageStartsTheFormAtTheHead) {
  const struct {
    std::string bytes;
    const char* what;
  } cases[] = {
      {"a\r\nb\x1b"
       "C\x01"
       "c\nd",
       "Esc C 1 below the first line"},
      {"a\x1b"
       "C\x21\n\x1b@"
       "b",
       "Esc @ back to 11 inches after Esc C 33"},
  };
  for (const auto& c : cases) {
    const std::vector<Page> pages = lay_out_pages(c.bytes, DOT_MATRIX);
    ASSERT_GE(pages.size(), 2u) << c.what;
    for (const Page& page : pages) {
      for (const Glyph& glyph : page.glyphs)
        EXPECT_LT(glyph.top, page.height) << c.what << ": " << glyph;
    }
    EXPECT_EQ(pages[0].height, 792) << c.what;
  }
}

TEST(DotMatrixPrinter, FormFeedFeedsToTheNextFormABlankOneToo) {
  EXPECT_EQ(lay_out_pages("a\f", DOT_MATRIX).size(), 1u);
  EXPECT_EQ(lay_out_pages("a\f\f", DOT_MATRIX).size(), 2u);
  EXPECT_EQ(lay_out_pages("\a\x1b"
                          "E",
                          DOT_MATRIX)
                .size(),
            0u);
}

// The time each thing takes at a draft speed of 100 characters a second.
TEST(DotMatrixPrinter, BusyTime) {
  struct Case {
    std::string printed;
    double seconds;
    const char* what;
  };
  const double line_feed = FEED_START_SECONDS + 1.0 / 6 / FEED_INCHES_PER_SECOND;
  const Case cases[] = {
      {"x", 0.01, "a draft character at 10 cpi"},
      {"x x", 0.03, "a space between marks"},
      {"   ", 0, "blanks alone: the head seeks past them"},
      {"\x1bx1x", 0.04, "letter quality: a quarter of the speed"},
      {"\x1bMx", 0.01 * 10 / 12, "12 cpi: more characters a second"},
      {"\x1bgx", 0.01 * 10 / 15, "15 cpi"},
      {"\x0fx", 0.01 * 7 / 12, "condensed"},
      {"\x1bW1x", 0.02, "double width"},
      {"\x1b"
       "Ex",
       0.02, "emphasized: printed twice over"},
      {"\x1bGx", 0.02, "double-strike"},
      {"\x1bx1\x1b@x", 0.01, "reset: draft again"},
      {"\r\a\x1b"
       "E",
       0, "commands, carriage return and the bell"},
      {"\n", line_feed, "a line feed"},
      {"\f", FEED_START_SECONDS + 11 / FEED_INCHES_PER_SECOND, "a form feed from the top"},
      {"\n\f", line_feed + FEED_START_SECONDS + (11 - 1.0 / 6) / FEED_INCHES_PER_SECOND,
       "a form feed from the second line"},
      {std::string(81, 'x'), 0.81 + line_feed, "a line wrapped on"},
  };
  for (const Case& c : cases) {
    const auto model = PrinterModel::make(DOT_MATRIX, nullptr);
    model->feed(c.printed);
    EXPECT_NEAR(model->busy_seconds(), c.seconds, 1e-9) << c.what;
  }
}

// The busy time of bytes on a printer.
double busy_seconds_of(const std::string& printed, const PrinterSetup& setup) {
  const auto model = PrinterModel::make(setup, nullptr);
  model->feed(printed);
  return model->busy_seconds();
}

constexpr PrinterSetup AT_10_CPS{PrinterKind::DOT_MATRIX, false, 10};

// Esc ! n at 10 characters a second: ten characters take the time of the
// modes its bits select, as the commands of each mode would ("selects any
// combination of several font attributes and enhancements by setting or
// clearing the appropriate bit"); letter quality is no bit of it and stays.
TEST(DotMatrixPrinter, MasterSelectPace) {
  struct Case {
    unsigned n;
    std::string before;
    double seconds;
    const char* what;
  };
  const Case cases[] = {
      {0, "", 1.0, "10 cpi draft"},
      {1, "", 1.0 * 10 / 12, "bit 0: 12 cpi"},
      {2, "", 1.0, "bit 1: proportional, 10 cpi on average"},
      {4, "", 1.0 * 7 / 12, "bit 2: condensed, 17.1 cpi"},
      {5, "", 0.5, "12 cpi condensed: 20 cpi"},
      {6, "", 1.0, "proportional overrides condensed"},
      {8, "", 2.0, "bit 3: emphasized, as Esc E"},
      {16, "", 2.0, "bit 4: double-strike, as Esc G"},
      {24, "", 4.0, "emphasized and double-strike"},
      {32, "", 2.0, "bit 5: double width, as Esc W 1"},
      {64, "", 1.0, "bit 6: italic"},
      {128, "", 1.0, "bit 7: underline"},
      {0,
       "\x1b"
       "E\x1bG\x1bW1",
       1.0, "0 cancels what it does not select"},
      {8, "\x1bx1", 8.0, "letter quality stays"},
  };
  for (const Case& c : cases) {
    const std::string master = "\x1b!" + std::string(1, static_cast<char>(c.n));
    EXPECT_NEAR(busy_seconds_of(c.before + master + std::string(10, 'x'), AT_10_CPS), c.seconds,
                1e-9)
        << c.what;
  }
}

// Esc s n, half speed ("set the printer to half the normal speed"): every
// character twice its time, the paper as fast as ever. Esc U n, one
// direction ("printing is performed only when the print head moves from left
// to right"): after each line printed the head goes back across it at its
// draft speed, the return a printing stroke would have been.
TEST(DotMatrixPrinter, HalfSpeedAndOneDirectionPace) {
  struct Case {
    std::string printed;
    double seconds;
    const char* what;
  };
  const double line_feed = FEED_START_SECONDS + 1.0 / 6 / FEED_INCHES_PER_SECOND;
  const std::string ten(10, 'x');
  const Case cases[] = {
      {"\x1bs1" + ten, 2.0, "Esc s 1: half speed"},
      {"\x1bs\x01" + ten, 2.0, "Esc s with a binary 1"},
      {"\x1bs1\x1bs0" + ten, 1.0, "Esc s 0: full speed again"},
      {"\x1bs1\x1b"
       "E" +
           ten,
       4.0, "half speed emphasized"},
      {"\x1bs1\n", line_feed, "the paper at its own speed"},
      {"\x1bU1" + ten + "\r\n", 2.0 + line_feed, "Esc U 1: the head back across the line"},
      {"\x1bU1" + ten + "\n", 2.0 + line_feed, "a line feed ends the line too"},
      {"\x1bU1" + ten + "\rxx\r", 2.0 + 0.4, "an overstrike: back after each stroke"},
      {"\x1bU1   xx   \r", 0.4, "the blanks at the ends not crossed"},
      {"\x1bU1\x0f" + ten + "\r", 2 * 7.0 / 12, "condensed: back across 0.58 in"},
      {"\x1bU1\x1bx1" + ten + "\r", 4.0 + 1.0, "letter quality: back at draft speed"},
      {"\x1bU1\r\n", line_feed, "nothing printed: nothing to go back across"},
      {"\x1bU1\x1bU0" + ten + "\r", 1.0, "Esc U 0: both directions again"},
      {"\x1bU1\x1b@" + ten + "\r", 1.0, "Esc @ ends it"},
      {"\x1bU1" + std::string(81, 'x'), 8.0 + 8.0 + line_feed + 0.1,
       "a line wrapped on: back across the carriage"},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(busy_seconds_of(c.printed, AT_10_CPS), c.seconds, 1e-9) << c.what;
}

constexpr PrinterSetup DOT_MATRIX_24{PrinterKind::DOT_MATRIX, false, 100, PaperSize::LETTER, 24};

// The top of the first "x" on a printer, in points.
double top_of_x(const std::string& printed, const PrinterSetup& setup) {
  for (const Page& page : lay_out_pages(printed, setup)) {
    for (const Glyph& glyph : page.glyphs) {
      if (glyph.byte == 'x') return glyph.top;
    }
  }
  return -1;
}

// The line spacing commands in each head's own units: Esc 3 n in n/216 in
// on 9 pins, n/180 on 24; Esc A n in n/72 in (up to 85), n/60 (up to 127).
// Esc 1 "sets the line spacing to 7/72 of an inch for subsequent line feed
// commands" on 9 pins; a 24-pin head has Esc + n, n/360 in, instead.
TEST(DotMatrixPrinter, LineSpacingUnitsOfEachHead) {
  struct Case {
    std::string spacing;
    double nine_pins;  // points down to the second line
    double twenty_four_pins;
    const char* what;
  };
  const Case cases[] = {
      {"\x1b"
       "3\x5a",
       90 * 72 / 216.0, 90 * 72 / 180.0, "Esc 3 90"},
      {"\x1b"
       "A\x1e",
       30, 36, "Esc A 30"},
      {"\x1b"
       "A\x64",
       12, 120, "Esc A 100: out of range on 9 pins"},
      {"\x1b"
       "A\x55",
       85, 102, "Esc A 85: the most on 9 pins"},
      {"\x1b"
       "A\x7f",
       12, 152.4, "Esc A 127: the most on 24 pins"},
      {"\x1b"
       "A\x80",
       12, 12, "Esc A 128: out of range on both"},
      {"\x1b"
       "0",
       9, 9, "Esc 0: 1/8 in on both"},
      {"\x1b"
       "1",
       7, 12, "Esc 1: 7/72 in on 9 pins, none on 24"},
      {"\x1b+\x5a", 12, 18, "Esc + 90: 90/360 in on 24 pins, none on 9"},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(top_of_x(c.spacing + "a\nx", DOT_MATRIX), c.nine_pins, 1e-4) << c.what;
    EXPECT_NEAR(top_of_x(c.spacing + "a\nx", DOT_MATRIX_24), c.twenty_four_pins, 1e-4) << c.what;
  }
}

// The 24-pin head's time: letter quality a third of draft, the paper at
// 2.2 in a second after 24 ms (a 1/6 in line about 100 ms), blanks at either
// end of a line skipped (logic seeking), blanks between marks printed.
TEST(DotMatrixPrinter, BusyTimeOn24Pins) {
  struct Case {
    std::string printed;
    double seconds;
    const char* what;
  };
  const double line_feed = FEED_START_SECONDS_24_PIN + 1.0 / 6 / FEED_INCHES_PER_SECOND_24_PIN;
  const Case cases[] = {
      {"x", 0.01, "a draft character at 10 cpi"},
      {"\x1bx1x", 0.03, "letter quality: a third of the speed"},
      {"\n", line_feed, "a line feed, about 100 ms"},
      {"\f", FEED_START_SECONDS_24_PIN + 11 / FEED_INCHES_PER_SECOND_24_PIN, "a form feed, 5 s"},
      {"     x", 0.01, "leading blanks skipped"},
      {"\tx", 0.01, "a leading tab skipped"},
      {"x     \r\n", 0.01 + line_feed, "trailing blanks skipped"},
      {"x  y", 0.04, "blanks between marks printed"},
      {"   ", 0, "a line of blanks"},
      {"\x1b-1  ", 0.02, "underlined blanks are marks"},
  };
  for (const Case& c : cases) {
    const auto model = PrinterModel::make(DOT_MATRIX_24, nullptr);
    model->feed(c.printed);
    EXPECT_NEAR(model->busy_seconds(), c.seconds, 1e-9) << c.what;
  }
}

// --feed sets the paper's speed on either head; the start time stays.
TEST(DotMatrixPrinter, FeedSpeedGiven) {
  for (const int pins : {9, 24}) {
    const auto model = PrinterModel::make(
        {PrinterKind::DOT_MATRIX, false, 100, PaperSize::LETTER, pins, 9}, nullptr);
    model->feed("\n");
    const double start = pins == 24 ? FEED_START_SECONDS_24_PIN : FEED_START_SECONDS;
    EXPECT_NEAR(model->busy_seconds(), start + 1.0 / 6 / 9, 1e-9) << pins << " pins";
  }
}

// Esc @ clears the line being gathered (the ESC/P references: the print
// buffer is cleared): what came since the last line end is not printed.
TEST(DotMatrixPrinter, ResetMidLineClearsTheLineGathered) {
  for (const PrinterSetup& setup : {DOT_MATRIX, DOT_MATRIX_24}) {
    const std::vector<Page> pages = lay_out_pages("kept\r\nlost\x1b@x", setup);
    ASSERT_EQ(pages.size(), 1u) << setup.pins;
    EXPECT_EQ(page_text(pages[0], 18, 7.2), (std::vector<std::string>{"kept", "x"})) << setup.pins;
  }
}

// Cells are 1/8 in tall on either head, so that lines at 1/8 in (Esc 0) do
// not overlap: a 9-pin head's nine pins, the most of a 24-pin head's that
// text at that spacing uses.
TEST(DotMatrixPrinter, CellsAnEighthOfAnInchTallOnEitherHead) {
  for (const PrinterSetup& setup : {DOT_MATRIX, DOT_MATRIX_24}) {
    const std::vector<Page> pages = lay_out_pages(
        "x\fy\x1b"
        "0a\nb",
        setup);
    ASSERT_EQ(pages.size(), 2u) << setup.pins;
    EXPECT_DOUBLE_EQ(pages[1].cell_height, 9) << setup.pins;
    const std::vector<Glyph>& glyphs = pages[1].glyphs;
    ASSERT_EQ(glyphs.size(), 3u) << setup.pins;
    EXPECT_LE(glyphs[1].top + pages[1].cell_height, glyphs[2].top) << setup.pins;
  }
}

}  // namespace
}  // namespace kveltar::emulator

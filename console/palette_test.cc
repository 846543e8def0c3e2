// Tests of the palette: each attribute's colours in the sequences of terminals with 16, 8 and no
// colours.
#include "console/palette.h"

#include <gtest/gtest.h>

namespace kveltar {
namespace {

// The attributes the program shows and a few more, and their sequences on
// one kind of terminal.
struct Row {
  std::uint8_t attribute;
  const char* sgr;
};

// Checks every row against the palette of the capabilities.
void expect_rows(const platform::ColorCapabilities& terminal, std::initializer_list<Row> rows,
                 const char* what) {
  const Palette palette(terminal);
  for (const Row& row : rows) {
    EXPECT_EQ(palette.sgr(row.attribute), row.sgr) << what << ", attribute " << int(row.attribute);
  }
}

// The entry of the system's terminfo database (Debian's ncurses-base).
platform::ColorCapabilities entry(const char* term) {
  const auto capabilities = platform::read_color_capabilities(term);
  EXPECT_TRUE(capabilities.has_value()) << term;
  return capabilities.value_or(platform::ColorCapabilities{});
}

TEST(Palette, SixteenColoursInTheBuiltInForms) {
  const std::initializer_list<Row> rows = {
      {0x1F, "\x1b[0;97;44m"},   {0x4F, "\x1b[0;97;41m"}, {0x1E, "\x1b[0;93;44m"},
      {0x9F, "\x1b[0;97;44;5m"}, {0x07, "\x1b[0;37;40m"}, {0x08, "\x1b[0;90;40m"},
      {0x61, "\x1b[0;34;43m"},   {0x7C, "\x1b[0;91;47m"}, {0x23, "\x1b[0;36;42m"},
  };
  expect_rows(platform::ansi_color_capabilities(), rows, "built-in");
  // A 256-colour entry whose forms are the built-in ones gets the same bytes.
  expect_rows(entry("tmux-256color"), rows, "tmux-256color");
  expect_rows(entry("xterm-256color"), rows, "xterm-256color");
}

TEST(Palette, EightColoursShowBrightAsBold) {
  const std::initializer_list<Row> rows = {
      {0x1F, "\x1b[0;1;37;44m"},   {0x4F, "\x1b[0;1;37;41m"}, {0x1E, "\x1b[0;1;33;44m"},
      {0x9F, "\x1b[0;1;37;44;5m"}, {0x07, "\x1b[0;37;40m"},   {0x08, "\x1b[0;1;30;40m"},
      {0x61, "\x1b[0;34;43m"},
  };
  for (const char* term : {"xterm", "screen", "linux"}) expect_rows(entry(term), rows, term);
}

TEST(Palette, NoColoursLeaveBoldAndBlink) {
  // vt100: no colours; bold and blink are plain SGR (their padding dropped).
  expect_rows(entry("vt100"), {{0x1F, "\x1b[0;1m"}, {0x9F, "\x1b[0;1;5m"}, {0x17, "\x1b[0m"}},
              "vt100");
}

TEST(Palette, SequencesThatAreNoPlainSgrGoOutAsTheyAre) {
  platform::ColorCapabilities colon_forms = platform::ansi_color_capabilities();
  colon_forms.foreground[15] = "\x1b[38:5:15m";
  colon_forms.reset = "\x1b(B\x1b[m";
  expect_rows(colon_forms, {{0x1F, "\x1b(B\x1b[m\x1b[38:5:15m\x1b[44m"}, {0x1E, "\x1b[0;93;44m"}},
              "colon forms");
  platform::ColorCapabilities without_reset = colon_forms;
  without_reset.reset.clear();
  expect_rows(without_reset, {{0x1F, "\x1b[0m\x1b[38:5:15m\x1b[44m"}}, "no sgr0");
  platform::ColorCapabilities indexed = platform::ansi_color_capabilities();
  indexed.foreground[15] = "\x1b[38;5;15m";
  indexed.background[4] = "\x1b[48;5;4m";
  expect_rows(indexed, {{0x1F, "\x1b[0;38;5;15;48;5;4m"}}, "indexed forms");
}

}  // namespace
}  // namespace kveltar

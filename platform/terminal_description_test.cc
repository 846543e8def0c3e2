// Tests of the cursor's sequences: what terminfo entries say, and the built-in forms where they say
// nothing.
#include "platform/terminal_description.h"

#include <gtest/gtest.h>

namespace kveltar::platform {
namespace {

// The entries of the system's terminfo database (Debian's ncurses-base).
TEST(TerminalDescription, ReadsTheCursorCapabilitiesOfAnEntry) {
  const struct {
    const char* term;
    CursorCapabilities entry;
  } cases[] = {
      {"xterm", {"\x1b[?25l", "\x1b[?12l\x1b[?25h", "\x1b[4 q", "\x1b[2 q", "\x1b[2 q"}},
      {"tmux-256color", {"\x1b[?25l", "\x1b[34h\x1b[?25h", "\x1b[4 q", "\x1b[2 q", "\x1b[2 q"}},
      {"screen", {"\x1b[?25l", "\x1b[34h\x1b[?25h", "", "", ""}},
      {"linux", {"\x1b[?25l\x1b[?1c", "\x1b[?25h\x1b[?0c", "", "", ""}},
      {"no-such-terminal", {}},
      {nullptr, {}},
  };
  for (const auto& c : cases) {
    const CursorCapabilities entry = read_cursor_capabilities(c.term);
    const char* name = c.term == nullptr ? "(none)" : c.term;
    EXPECT_EQ(entry.hide, c.entry.hide) << name;
    EXPECT_EQ(entry.show, c.entry.show) << name;
    EXPECT_EQ(entry.underline, c.entry.underline) << name;
    EXPECT_EQ(entry.block, c.entry.block) << name;
    EXPECT_EQ(entry.reset, c.entry.reset) << name;
  }
}

TEST(TerminalDescription, BuiltInFormsStandInWhereTheEntrySaysNothing) {
  const CursorCapabilities xterm = {"\x1b[?25l", "\x1b[?12l\x1b[?25h", "\x1b[4 q", "\x1b[2 q",
                                    "\x1b[2 q"};
  const CursorCapabilities linux_console = {"\x1b[?25l\x1b[?1c", "\x1b[?25h\x1b[?0c", "", "", ""};
  const CursorCapabilities screen = {"\x1b[?25l", "\x1b[34h\x1b[?25h", "", "", ""};
  const CursorCapabilities shapes_only = {"", "", "\x1b[4 q", "\x1b[2 q", "\x1b[2 q"};
  const struct {
    const char* what;
    CursorCapabilities entry;
    bool linux_console;
    CursorSequences sequences;
  } cases[] = {
      {"no entry",
       {},
       false,
       {"\x1b[?25l", "\x1b[4 q\x1b[?25h", "\x1b[2 q\x1b[?25h", "\x1b[0 q\x1b[?25h"}},
      {"no entry, Linux console",
       {},
       true,
       {"\x1b[?25l", "\x1b[?2c\x1b[?25h", "\x1b[?6c\x1b[?25h", "\x1b[?0c\x1b[?25h"}},
      // Shown as normal first: a shape after it holds.
      {"xterm",
       xterm,
       false,
       {"\x1b[?25l", "\x1b[?12l\x1b[?25h\x1b[4 q", "\x1b[?12l\x1b[?25h\x1b[2 q",
        "\x1b[?12l\x1b[?25h\x1b[2 q"}},
      // The console's cnorm sets its default shape, so its own shape form follows.
      {"Linux console",
       linux_console,
       true,
       {"\x1b[?25l\x1b[?1c", "\x1b[?25h\x1b[?0c\x1b[?2c", "\x1b[?25h\x1b[?0c\x1b[?6c",
        "\x1b[?25h\x1b[?0c\x1b[?0c"}},
      {"no shapes",
       screen,
       false,
       {"\x1b[?25l", "\x1b[34h\x1b[?25h\x1b[4 q", "\x1b[34h\x1b[?25h\x1b[2 q",
        "\x1b[34h\x1b[?25h\x1b[0 q"}},
      {"shapes only",
       shapes_only,
       false,
       {"\x1b[?25l", "\x1b[4 q\x1b[?25h", "\x1b[2 q\x1b[?25h", "\x1b[2 q\x1b[?25h"}},
  };
  for (const auto& c : cases) {
    const CursorSequences sequences = cursor_sequences(c.entry, c.linux_console);
    EXPECT_EQ(sequences.hidden, c.sequences.hidden) << c.what;
    EXPECT_EQ(sequences.underline, c.sequences.underline) << c.what;
    EXPECT_EQ(sequences.block, c.sequences.block) << c.what;
    EXPECT_EQ(sequences.normal, c.sequences.normal) << c.what;
  }
}

// The colours of the system's entries: how many, and the forms for a few of them.
TEST(TerminalDescription, ReadsTheColourCapabilitiesOfAnEntry) {
  const struct {
    const char* term;
    int colors;
    const char* red;           // setaf 1
    const char* bright_white;  // setaf 15, empty below 16 colours
    const char* blue_ground;   // setab 4
    const char* bold;
    const char* reset;
  } cases[] = {
      {"tmux-256color", 256, "\x1b[31m", "\x1b[97m", "\x1b[44m", "\x1b[1m", "\x1b[m\x0f"},
      {"xterm", 8, "\x1b[31m", "", "\x1b[44m", "\x1b[1m", "\x1b(B\x1b[m"},
      {"screen", 8, "\x1b[31m", "", "\x1b[44m", "\x1b[1m", "\x1b[m\x0f"},
      // No colours; its padding ("$<2>") is no byte for the terminal.
      {"vt100", 0, "", "", "", "\x1b[1m", "\x1b[m\x0f"},
  };
  for (const auto& c : cases) {
    const std::optional<ColorCapabilities> entry = read_color_capabilities(c.term);
    ASSERT_TRUE(entry.has_value()) << c.term;
    EXPECT_EQ(entry->colors, c.colors) << c.term;
    EXPECT_EQ(entry->foreground[1], c.red) << c.term;
    EXPECT_EQ(entry->foreground[15], c.bright_white) << c.term;
    EXPECT_EQ(entry->background[4], c.blue_ground) << c.term;
    EXPECT_EQ(entry->bold, c.bold) << c.term;
    EXPECT_EQ(entry->reset, c.reset) << c.term;
  }
  EXPECT_FALSE(read_color_capabilities("no-such-terminal").has_value());
  EXPECT_FALSE(read_color_capabilities(nullptr).has_value());
  EXPECT_EQ(color_capabilities_of("no-such-terminal").foreground[15], "\x1b[97m");
}

}  // namespace
}  // namespace kveltar::platform

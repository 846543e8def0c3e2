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

}  // namespace
}  // namespace kveltar::platform

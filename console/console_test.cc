// Tests of the console operations against a fake terminal.
#include "console/console.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>

#include "console/key_event.h"
#include "console/key_table.h"
#include "testing/fake_terminal.h"
#include "testing/throwing_program_end.h"

namespace kveltar {
namespace {

// The key 0 and a scan code.
std::string scan(int code) { return scan_key(static_cast<char>(code)); }

class ConsoleTest : public ::testing::Test {
 protected:
  platform::FakeTerminal terminal;
  Console console{terminal};
};

TEST_F(ConsoleTest, InitConsoleClearsInStartColours) {
  console.init_console();
  EXPECT_EQ(console.screen().attribute(), 0x1F);
  EXPECT_EQ(console.screen().border(), 5);
  EXPECT_EQ(console.screen().cell(25, 80), (Cell{' ', 0x1F}));
  EXPECT_EQ(console.screen().cursor_row(), 1);
}

TEST_F(ConsoleTest, WritesFollowTheScreenRules) {
  console.init_console();
  console.move_cursor(3, 75);
  console.write_text("0123456789");
  console.write_line(" 12 ");
  console.write_formatted("abcdefghij");
  EXPECT_EQ(console.screen().row_text(4).substr(0, 14), "0123456789 12 ");
  EXPECT_EQ(console.screen().row_text(5).substr(0, 10), "abcdefghij");
}

TEST_F(ConsoleTest, OutOfRangeArgumentsAreIllegalFunctionCalls) {
  const std::function<void()> calls[] = {
      [&] { console.set_colors(32, 1); },  [&] { console.set_colors(-1, 1); },
      [&] { console.set_colors(15, 16); }, [&] { console.set_colors(15, 1, 16); },
      [&] { console.move_cursor(0, 1); },  [&] { console.move_cursor(26, 1); },
      [&] { console.move_cursor(1, 81); }, [&] { console.move_cursor(1, 0); },
  };
  for (const auto& call : calls) {
    const auto ended = program_end_of(call);
    ASSERT_TRUE(ended.has_value());
    EXPECT_EQ(ended->kind, ProgramEnded::Kind::FATAL);
    EXPECT_EQ(ended->code, ErrorCode::ILLEGAL_FUNCTION_CALL);
  }
  EXPECT_FALSE(program_end_of([&] {
    console.set_colors(31, 15, 15);
    console.move_cursor(25, 80);
  }));
}

TEST_F(ConsoleTest, PollKeyGivesPcKeysAndNeverBlocks) {
  EXPECT_EQ(console.poll_key(), "");
  terminal.type("\x1b[1~");
  terminal.type("\x1b[4~\x1b[2~\x1bOP\r");
  EXPECT_EQ(console.poll_key(), scan(71));
  EXPECT_EQ(console.poll_key(), scan(79));
  EXPECT_EQ(console.poll_key(), scan(82));
  EXPECT_EQ(console.poll_key(), scan(59));
  EXPECT_EQ(console.poll_key(), "\r");
  EXPECT_EQ(console.poll_key(), "");
}

TEST_F(ConsoleTest, LoneEscapeInItsOwnChunkIsTheEscKey) {
  terminal.type("\x1b");
  terminal.type("[A");
  EXPECT_EQ(console.poll_key(), "\x1b");
  EXPECT_EQ(console.poll_key(), "[");
  EXPECT_EQ(console.poll_key(), "A");
}

// ESC and the rest of a sequence that is cut short at the end of a chunk
// (the escape time passed) are the keys they are, nothing dropped.
TEST_F(ConsoleTest, UnfinishedSequenceAtChunkEndGivesItsKeys) {
  terminal.type("\x1b[1;5");
  terminal.type("x");
  for (const std::string key : {"\x1b", "[", "1", ";", "5", "x"})
    EXPECT_EQ(console.read_key(), key);
}

TEST_F(ConsoleTest, EscAndALetterInOneChunkAreEscThenTheLetter) {
  terminal.type(
      "\x1b"
      "E");
  EXPECT_EQ(console.poll_key(), "\x1b");
  EXPECT_EQ(console.poll_key(), "E");
  EXPECT_EQ(console.poll_key(), "");
}

// A character's bytes in chunks apart in time make the one character; until
// its last byte nothing is a key.
TEST_F(ConsoleTest, CharacterSplitAcrossReadsIsDecodedWhole) {
  terminal.type("\xc3");
  EXPECT_EQ(console.poll_key(), "");
  terminal.type("\xa9");
  EXPECT_EQ(console.poll_key(), "\x82");
  terminal.type("\xe2");
  terminal.type("\x94");
  terminal.type("\x80");
  EXPECT_EQ(console.read_key(), "\xc4");
  terminal.type("\xe2\x94");
  terminal.type("A");
  EXPECT_EQ(console.read_key(), scan(0)) << "a byte that cannot continue the character ends it";
  EXPECT_EQ(console.read_key(), scan(0));
  EXPECT_EQ(console.read_key(), "A");
}

// Key reads skip a sequence that is no key; the capture's read gives its bytes.
TEST_F(ConsoleTest, SequenceThatIsNoKeyIsGivenOnlyToTheCapturesRead) {
  terminal.type("\x1b[200~a");
  EXPECT_EQ(console.poll_key(), "a");
  terminal.type("\x1b[K\x1b[A");
  const KeyEvent sequence = console.read_key_or_sequence();
  EXPECT_EQ(sequence.kind, KeyEvent::Kind::UNKNOWN_SEQUENCE);
  EXPECT_EQ(sequence.key, "\x1b[K");
  const KeyEvent up = console.read_key_or_sequence();
  EXPECT_EQ(up.kind, KeyEvent::Kind::KEY);
  EXPECT_EQ(up.key, scan(72));
  terminal.type("\x1b[9~b");
  EXPECT_EQ(console.read_key(), "b");
}

TEST_F(ConsoleTest, BreakIsDroppedByKeyWaitsAndCtrlCIsAKey) {
  terminal.press_break();
  terminal.type("\x03");
  EXPECT_EQ(console.poll_key(), "");
  EXPECT_EQ(console.poll_key(), "\x03");
  terminal.press_break();
  terminal.type("k");
  EXPECT_EQ(console.read_key(), "k");
}

TEST_F(ConsoleTest, KeyTypedEarlierEndsWaitAtOnce) {
  terminal.type("x");
  console.wait_for_key();
  EXPECT_THROW(console.wait_for_key(), std::runtime_error);
}

TEST_F(ConsoleTest, FlushKeysDropsEverythingWaiting) {
  terminal.type("\xe2\x94");
  EXPECT_EQ(console.poll_key(), "");
  terminal.type("abc");
  terminal.press_break();
  terminal.type("def");
  console.flush_keys();
  EXPECT_FALSE(terminal.has_input());
  EXPECT_EQ(console.poll_key(), "");
}

TEST_F(ConsoleTest, TeletypeWriteScrollsWholeScreen) {
  console.init_console();
  console.move_cursor(25, 1);
  console.write_text("title");
  console.teletype_write("\r\n*Break*");
  EXPECT_EQ(console.screen().row_text(24).substr(0, 5), "title");
  EXPECT_EQ(console.screen().row_text(25).substr(0, 7), "*Break*");
}

TEST_F(ConsoleTest, FirstFrameWholeThenOnlyWhatChanged) {
  console.init_console();
  EXPECT_TRUE(terminal.output().starts_with("\x1b[?7l\x1b[?25l\x1b[0m\x1b[H\x1b[2J"));
  terminal.clear_output();
  console.write_text("A");
  EXPECT_EQ(terminal.output(), "A");  // the cleared screen left the terminal in these colours
  terminal.clear_output();
  console.move_cursor(1, 2);
  EXPECT_EQ(terminal.output(), "");
  console.write_formatted("\a\a");
  EXPECT_EQ(terminal.output(), "\a\a");
}

TEST_F(ConsoleTest, TooSmallTerminalShowsNoticeAndRepaintsWhenBigEnough) {
  console.init_console();
  terminal.set_size(24, 80);
  terminal.clear_output();
  console.write_text("hello");
  EXPECT_NE(terminal.output().find("80x25 or larger; this one is 80x24."), std::string::npos);
  EXPECT_EQ(terminal.output().find("hello"), std::string::npos);
  EXPECT_EQ(console.screen().row_text(1).substr(0, 5), "hello") << "the model goes on";
  terminal.clear_output();
  console.write_text(" there");
  EXPECT_EQ(terminal.output(), "") << "the notice is shown once";
  terminal.set_size(25, 80);
  console.write_text("!");
  EXPECT_TRUE(terminal.output().starts_with("\x1b[?7l"));
  EXPECT_NE(terminal.output().find("hello there!"), std::string::npos);
}

TEST_F(ConsoleTest, ResizeRepaintsWhole) {
  console.init_console();
  terminal.set_size(50, 132);
  terminal.clear_output();
  console.move_cursor(2, 2);
  EXPECT_TRUE(terminal.output().starts_with("\x1b[?7l"));
  EXPECT_TRUE(terminal.output().ends_with("\x1b[2;2H\x1b[?25l"));
}

TEST_F(ConsoleTest, WaitingForAKeyRepaintsAfterResize) {
  console.init_console();
  terminal.set_size(30, 90);
  terminal.type("k");
  terminal.clear_output();
  EXPECT_EQ(console.read_key(), "k");
  EXPECT_TRUE(terminal.output().starts_with("\x1b[?7l"));
}

// After a stop and continue (job control) a line input draws the whole
// screen again from the model and goes on with the line.
TEST_F(ConsoleTest, ContinuedLineInputRepaintsWholeAndGoesOn) {
  console.init_console();
  console.write_text("Model: ");
  terminal.type("Ac");
  terminal.stop_and_continue();
  terminal.type("me\r");
  terminal.clear_output();
  EXPECT_EQ(console.read_line(), "Acme");
  const std::string& output = terminal.output();
  const std::size_t repaint = output.find("\x1b[?7l\x1b[?25l\x1b[0m\x1b[H\x1b[2J");
  ASSERT_NE(repaint, std::string::npos) << testing::PrintToString(output);
  EXPECT_NE(output.find("Model: Ac", repaint), std::string::npos) << "drawn from the model";
  EXPECT_EQ(console.screen().row_text(1).substr(0, 11), "Model: Acme");
}

// The wait the printer is watched in: a key ends it at once; with nothing
// typed it ends after its time; a break, or bytes that are no key, do not end
// it and are not taken for the key.
TEST_F(ConsoleTest, TimedKeyWaitTellsWhetherAKeyCame) {
  using namespace std::chrono_literals;
  const struct {
    const char* name;
    std::function<void(platform::FakeTerminal&)> typing;
    bool key_came;
  } cases[] = {
      {"a key", [](platform::FakeTerminal& t) { t.type("x"); }, true},
      {"an extended key", [](platform::FakeTerminal& t) { t.type("\x1b[A"); }, true},
      {"nothing", [](platform::FakeTerminal&) {}, false},
      {"a break", [](platform::FakeTerminal& t) { t.press_break(); }, false},
      {"a sequence that is no key", [](platform::FakeTerminal& t) { t.type("\x1b[200~"); }, false},
      {"a break, then a key",
       [](platform::FakeTerminal& t) {
         t.press_break();
         t.type("x");
       },
       true},
  };
  for (const auto& test : cases) {
    platform::FakeTerminal keys;
    Console waiting(keys);
    test.typing(keys);
    std::optional<bool> key_came;
    EXPECT_FALSE(program_end_of([&] { key_came = waiting.wait_for_key(250ms); })) << test.name;
    EXPECT_EQ(key_came, test.key_came) << test.name;
    EXPECT_FALSE(keys.has_input()) << test.name;
  }
}

// While the printer keeps the program waiting no key is read, yet a stop and
// continue or a resize has the whole screen drawn again from the model.
TEST_F(ConsoleTest, RedrawWhenAskedDrawsTheWholeScreenOnlyWhenAsked) {
  console.init_console();
  console.write_text(". . . Running!");
  terminal.clear_output();
  console.redraw_when_asked();
  EXPECT_EQ(terminal.output(), "") << "nothing asked";
  terminal.set_size(25, 80);
  console.redraw_when_asked();
  EXPECT_TRUE(terminal.output().starts_with("\x1b[?7l\x1b[?25l\x1b[0m\x1b[H\x1b[2J"));
  EXPECT_NE(terminal.output().find(". . . Running!"), std::string::npos);
  terminal.clear_output();
  console.redraw_when_asked();
  EXPECT_EQ(terminal.output(), "") << "once for each time asked";
  terminal.set_size(20, 70);
  console.redraw_when_asked();
  EXPECT_NE(terminal.output().find("80x25 or larger; this one is 70x20."), std::string::npos);
}

TEST_F(ConsoleTest, RestoreTerminalSendsFinalFrameThenGivesModesBack) {
  console.init_console();
  console.write_text("x");
  terminal.clear_output();
  console.restore_terminal();
  EXPECT_EQ(terminal.output(), "") << "every operation already sent its frame";
  EXPECT_EQ(terminal.restore_count(), 1);
}

}  // namespace
}  // namespace kveltar

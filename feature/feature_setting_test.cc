// Tests of the special-feature capture: keys, Home, Ins, End and the description.
#include "feature/feature_setting.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "base/cp437.h"
#include "base/text_store.h"
#include "console/console.h"
#include "console/title_bar.h"
#include "testing/fake_terminal.h"
#include "testing/throwing_program_end.h"

namespace kveltar {
namespace {

using namespace std::string_literals;

// What terminals send for the keys the capture meets.
const std::string ESC = "\x1b";
const std::string HOME = "\x1b[H";
const std::string END = "\x1b[F";
const std::string INS = "\x1b[2~";
const std::string BACKSPACE = "\x7f";
const std::string IGNORED_KEYS[] = {"\x1b[A",  "\x1b[B",  "\x1b[C", "\x1b[D",   "\x1b[3~",
                                    "\x1b[5~", "\x1b[6~", "\x1bOP", "\x1b[21~", "\x1b[1;5D"};

class CaptureTest : public ::testing::Test {
 protected:
  void SetUp() override { console.init_console(); }

  // Types each key as its own burst of input, then runs the capture.
  FeatureSetting capture(std::initializer_list<std::string> keys) {
    for (const std::string& key : keys) terminal.type(key);
    return capture_feature_setting(console, title_bar, store);
  }

  // The text of a screen row without its trailing blanks.
  std::string row(int number) const {
    std::string text = console.screen().row_text(number);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }

  platform::FakeTerminal terminal;
  Console console{terminal};
  TextStore store;
  const TitleBar title_bar = make_title_bar({2026, 3, 7});
};

TEST_F(CaptureTest, EscEEndShowsTheEchoAndAsksForADescription) {
  const FeatureSetting setting = capture({ESC, "E", END, "Bold print\r"});
  EXPECT_EQ(setting.sequence,
            "\x1b"
            "E");
  EXPECT_EQ(setting.display_text, "[ 27 ][ 69 ]");
  EXPECT_EQ(setting.description, "Bold print");

  const char* const screen_rows[] = {
      "",
      "Enter the printer's special feature command sequence characters",
      "by pressing the keystrokes you wish to transmit to the printer.",
      "These command sequence characters can be found in the printer manual.",
      "",
      "NOTES: Press [End] key when done.",
      "       Press [Home] key to re-start.",
      "       Press [Ins] key for ASCII 0.",
      "",
      "[ 27 ][ 69 ]",
      "Enter Description of Special Feature: Bold print",
      "",
  };
  for (int i = 0; i < 12; ++i) EXPECT_EQ(row(i + 1), screen_rows[i]) << "row " << i + 1;
  EXPECT_EQ(console.screen().row_text(25), title_bar.text);
  // Texts in 14 on 1; the echo and the answer in 15 on 1.
  EXPECT_EQ(console.screen().cell(2, 1).attribute, 0x1E);
  EXPECT_EQ(console.screen().cell(10, 1).attribute, 0x1F);
  EXPECT_EQ(console.screen().cell(11, 1).attribute, 0x1E);
  EXPECT_EQ(console.screen().cell(11, 39).attribute, 0x1F);
  // The last empty line leaves the cursor below an empty row.
  EXPECT_EQ(console.screen().cursor_row(), 13);
  EXPECT_EQ(console.screen().cursor_column(), 1);
  EXPECT_EQ(store.used(), TextStore::cost(2) + TextStore::cost(12) + TextStore::cost(10));
}

TEST_F(CaptureTest, EndFirstMeansNoFeatureAndNoQuestion) {
  const FeatureSetting setting = capture({END});
  EXPECT_EQ(setting.sequence, "");
  EXPECT_EQ(setting.display_text, "[None]");
  EXPECT_EQ(setting.description, "None");
  EXPECT_EQ(row(10), "");
  EXPECT_EQ(row(11), "");
  EXPECT_EQ(console.screen().cursor_row(), 11);
  EXPECT_FALSE(terminal.has_input());
}

TEST_F(CaptureTest, HomeDiscardsEverythingAndRedraws) {
  const FeatureSetting setting = capture({HOME, "A", "B", HOME, "C", END, "x\r"});
  EXPECT_EQ(setting.sequence, "C");
  EXPECT_EQ(setting.display_text, "[ 67 ]");
  EXPECT_EQ(row(2), "Enter the printer's special feature command sequence characters");
  EXPECT_EQ(row(10), "[ 67 ]");
  EXPECT_EQ(row(11), "Enter Description of Special Feature: x");
  // The discarded keys gave their room in the store back.
  EXPECT_EQ(store.used(), TextStore::cost(1) + TextStore::cost(6) + TextStore::cost(1));
}

TEST_F(CaptureTest, InsIsANulByte) {
  const FeatureSetting setting = capture({INS, END, "NUL\r"});
  EXPECT_EQ(setting.sequence, "\0"s);
  EXPECT_EQ(setting.display_text, "[ 0 ]");
  EXPECT_EQ(row(10), "[ 0 ]");
}

TEST_F(CaptureTest, OtherTwoByteKeysLeaveNoTrace) {
  for (const std::string& key : IGNORED_KEYS) terminal.type(key);
  const FeatureSetting setting = capture({"x", END, "d\r"});
  EXPECT_EQ(setting.sequence, "x");
  EXPECT_EQ(row(10), "[ 120 ]");
}

// Keys with Alt (Esc with a whole table sequence, or the terminal's own
// modifier form), characters outside code page 437 and bytes that are no
// UTF-8 character have no one-byte code: ignored like the other two-byte
// keys. Esc, x and é stay bytes.
TEST_F(CaptureTest, AltKeysAndKeysWithoutACodeAreIgnored) {
  for (const std::string key :
       {"\x1b\x1b[F", "\x1b\x1b[H", "\x1b\x1b[2~", "\x1b\x1bOP", "\x1b[1;3A", "\xe2\x82\xac",
        "\xf0\x9f\x98\x80", "\x80", "\xc0\xaf", "\xe0\x83\xa9", "\xed\xa0\x80", "\xff"}) {
    terminal.type(key);
  }
  const FeatureSetting setting = capture({ESC, "x", "\xc3\xa9", END, "d\r"});
  EXPECT_EQ(setting.sequence,
            "\x1b"
            "x\x82");
  EXPECT_EQ(row(10), "[ 27 ][ 120 ][ 130 ]");
}

// Nothing typed is lost: Esc and the characters that came with it are 27
// and those characters; a sequence that is no key, and one cut short, are
// their bytes in order; é split across reads is one character.
TEST_F(CaptureTest, EscWithCharactersAndSequencesThatAreNoKeyAreTheirBytes) {
  const FeatureSetting setting =
      capture({"\x1b"
               "E",
               "\x1b&l1O", "\x1b\x1b", "\x1b[K", "\x1b[1;5", "\xc3", "\xa9", END, "d\r"});
  EXPECT_EQ(setting.sequence,
            "\x1b"
            "E"
            "\x1b&l1O"
            "\x1b\x1b"
            "\x1b[K"
            "\x1b[1;5"
            "\x82");
  EXPECT_EQ(setting.display_text,
            "[ 27 ][ 69 ][ 27 ][ 38 ][ 108 ][ 49 ][ 79 ][ 27 ][ 27 ][ 27 ][ 91 ][ 75 ]"
            "[ 27 ][ 91 ][ 49 ][ 59 ][ 53 ][ 130 ]");
}

TEST_F(CaptureTest, EveryOneByteKeyIsCapturedAsItsCode) {
  const struct {
    const char* what;
    std::string key;
    std::string display_text;
  } cases[] = {
      {"Backspace", BACKSPACE, "[ 8 ]"},
      {"Enter", "\r", "[ 13 ]"},
      {"Tab", "\t", "[ 9 ]"},
      {"Esc", ESC, "[ 27 ]"},
      {"Ctrl-A", "\x01", "[ 1 ]"},
      {"Ctrl-C", "\x03", "[ 3 ]"},
      {"Ctrl-Z", "\x1a", "[ 26 ]"},
      {"space", " ", "[ 32 ]"},
      {"code 200", std::string(cp437_utf8(200)), "[ 200 ]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TextStore fresh;
    store = fresh;
    const FeatureSetting setting = capture({c.key, END, "d\r"});
    ASSERT_EQ(setting.sequence.size(), 1u);
    EXPECT_EQ(setting.display_text, c.display_text);
    EXPECT_EQ(row(10), c.display_text);
  }
}

TEST_F(CaptureTest, EchoBreaksBetweenRowsAtItsPieces) {
  // Thirteen echoes of six columns fill row 10 to column 78; the next "["
  // still fits, its number item " 27 " does not.
  for (int i = 0; i < 14; ++i) terminal.type(ESC);
  capture({END, "d\r"});
  std::string full_row;
  for (int i = 0; i < 13; ++i) full_row += "[ 27 ]";
  EXPECT_EQ(row(10), full_row + "[");
  EXPECT_EQ(row(11), " 27 ]");
  EXPECT_EQ(row(12), "Enter Description of Special Feature: d");
}

TEST_F(CaptureTest, EmptyDescriptionIsAskedAgain) {
  const FeatureSetting setting = capture({"q", END, "\r", "  spaced out \r"});
  EXPECT_EQ(setting.description, "  spaced out ");
  EXPECT_EQ(row(11), "Enter Description of Special Feature:");
  EXPECT_EQ(row(12), "Enter Description of Special Feature:   spaced out");
}

TEST_F(CaptureTest, CapturedTextsAreChargedToTheStore) {
  // One byte needs 4 bytes for the sequence and 8 for its display text, and
  // the description "d" 4 more: 16 bytes fit exactly, 14 do not.
  for (const std::size_t free : {16u, 14u}) {
    SCOPED_TRACE(free);
    TextStore fresh;
    store = fresh;
    store.charge(TEXT_STORE_BYTES - 2 - free, {SEGMENT_FEATURE, 0x00F0});
    const auto ended = program_end_of([&] { capture({"A", END, "d\r"}); });
    if (free == 16) {
      EXPECT_FALSE(ended.has_value());
      EXPECT_EQ(store.free(), 0u);
      continue;
    }
    ASSERT_TRUE(ended.has_value());
    EXPECT_EQ(ended->code, ErrorCode::OUT_OF_STRING_SPACE);
    EXPECT_EQ(ended->where.segment, SEGMENT_FEATURE);
  }
}

}  // namespace
}  // namespace kveltar

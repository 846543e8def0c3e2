// Tests of the key decoder: byte strings to PC keys, sequences and what waits.
#include "console/key_decoder.h"

#include <gtest/gtest.h>

#include <vector>

#include "console/key_table.h"

namespace kveltar {
namespace {

using Kind = DecodedKey::Kind;

// A control sequence that is no key, as keys_of shows it.
std::string sequence(std::string_view bytes) { return "sequence " + std::string(bytes); }

// Every key the bytes give when decoded to the end, as the console would
// after the escape time; an unfinished character ends the list.
std::vector<std::string> keys_of(std::string_view bytes) {
  std::vector<std::string> keys;
  while (!bytes.empty()) {
    const DecodedKey decoded = decode_key(bytes, false);
    if (decoded.kind == Kind::CHARACTER_UNFINISHED) {
      keys.push_back("unfinished");
      break;
    }
    keys.push_back(decoded.kind == Kind::UNKNOWN_SEQUENCE
                       ? sequence(bytes.substr(0, decoded.length))
                       : decoded.key);
    bytes.remove_prefix(decoded.length);
  }
  return keys;
}

// The key 0 and a scan code.
std::string scan(int code) { return scan_key(static_cast<char>(code)); }

const std::string ESC = "\x1b";
const std::string NO_CODE = scan(0);

struct Case {
  std::string bytes;
  std::vector<std::string> keys;
};

void expect_keys(const std::vector<Case>& cases) {
  for (const Case& c : cases)
    EXPECT_EQ(keys_of(c.bytes), c.keys) << testing::PrintToString(c.bytes);
}

TEST(KeyDecoder, SequencesAndSingleBytesGivePcKeys) {
  expect_keys({
      {"\x1b[1~", {scan(71)}},
      {"\x1b[7~", {scan(71)}},
      {"\x1b[H", {scan(71)}},
      {"\x1bOH", {scan(71)}},
      {"\x1b[4~", {scan(79)}},
      {"\x1b[8~", {scan(79)}},
      {"\x1b[F", {scan(79)}},
      {"\x1bOF", {scan(79)}},
      {"\x1b[A", {scan(72)}},
      {"\x1bOB", {scan(80)}},
      {"\x1b[C", {scan(77)}},
      {"\x1bOD", {scan(75)}},
      {"\x1b[2~", {scan(82)}},
      {"\x1b[3~", {scan(83)}},
      {"\x1b[5~", {scan(73)}},
      {"\x1b[6~", {scan(81)}},
      {"\x1bOP", {scan(59)}},
      {"\x1bOS", {scan(62)}},
      {"\x1b[11~", {scan(59)}},
      {"\x1b[15~", {scan(63)}},
      {"\x1b[17~", {scan(64)}},
      {"\x1b[21~", {scan(68)}},
      {"\x1b[[A", {scan(59)}},
      {"\x1b[[E", {scan(63)}},
      {"\x1b[Z", {scan(15)}},
      {"\r", {"\r"}},
      {"\x7f", {"\b"}},
      {std::string(1, '\0'), {scan(3)}},
      {"\x03", {"\x03"}},
      {"\x1b", {ESC}},
      {"ab\x1b[Dc", {"a", "b", scan(75), "c"}},
  });
}

// Sequences that are no key of the table come whole, for the capture to
// take as bytes; a sequence cut short is no sequence: ESC is the Esc key.
TEST(KeyDecoder, SequencesThatAreNoKeyComeWhole) {
  expect_keys({
      {"\x1b[1;3Z"
       "a",
       {sequence("\x1b[1;3Z"), "a"}},
      {"\x1b[200~b", {sequence("\x1b[200~"), "b"}},
      {"\x1b[200;3~", {sequence("\x1b[200;3~")}},
      {"\x1b[1;17A", {sequence("\x1b[1;17A")}},
      {"\x1b[K", {sequence("\x1b[K")}},
      {"\x1bOZc", {sequence("\x1bOZ"), "c"}},
      {"\x1b[[Zd", {sequence("\x1b[[Z"), "d"}},
      {"\x1b[1;5", {ESC, "[", "1", ";", "5"}},
      {"\x1b[1\r", {ESC, "[", "1", "\r"}},
      {"\x1bO1", {ESC, "O", "1"}},
      {"\x1b[[\x01", {ESC, "[", "[", "\x01"}},
      {"\x1b[\xc3\xa9", {ESC, "[", "\x82"}},
  });
}

// A terminal cannot tell Alt-x from Esc then x: ESC and a character that
// came with it are the key Esc, then the character, whatever the pace.
TEST(KeyDecoder, EscAndACharacterTogetherAreEscThenTheCharacter) {
  expect_keys({
      {"\x1b"
       "E",
       {ESC, "E"}},
      {"\x1bx", {ESC, "x"}},
      {"\x1b&l1O", {ESC, "&", "l", "1", "O"}},
      {"\x1b(s16.67H", {ESC, "(", "s", "1", "6", ".", "6", "7", "H"}},
      {"\x1b[", {ESC, "["}},
      {"\x1bO", {ESC, "O"}},
      {"\x1b ", {ESC, " "}},
      {"\x1b\r", {ESC, "\r"}},
      {"\x1b\x7f", {ESC, "\b"}},
      {"\x1b\t", {ESC, "\t"}},
      {"\x1b\x01", {ESC, "\x01"}},
      {"\x1b\xc3\xa9", {ESC, "\x82"}},
      {"\x1b\xe2\x82\xac", {ESC, NO_CODE}},
      {"\x1b\x1b", {ESC, ESC}},
      {"\x1b\x1bx", {ESC, ESC, "x"}},
      {"\x1b\x1b[200~x", {ESC, sequence("\x1b[200~"), "x"}},
      {"a\x1bxb", {"a", ESC, "x", "b"}},
  });
}

// Only ESC with a whole sequence of the table, and the terminal's own
// modifier forms, are keys with Alt (or Ctrl, Shift) as the PC gives them.
TEST(KeyDecoder, AltKeysAreEscWithATableSequenceOrTheModifierForm) {
  expect_keys({
      {"\x1b\x1b[A", {scan(152)}},
      {"\x1b\x1bOH", {scan(151)}},
      {"\x1b\x1b[2~", {scan(162)}},
      {"\x1b\x1bOP", {scan(104)}},
      {"\x1b\x1b[21~", {scan(113)}},
      {"\x1b\x1b[1;3D", {scan(155)}},
      {"\x1b\x1b[1;5D", {NO_CODE}},
      {"\x1b[1;3A", {scan(152)}},
      {"\x1b[1;9A", {scan(152)}},
      {"\x1b[1;3D"
       "a",
       {scan(155), "a"}},
      {"\x1b[3;3~", {scan(163)}},
      {"\x1b[1;3P", {scan(104)}},
      {"\x1b[15;3~", {scan(108)}},
      {"\x1b[1;2A", {scan(72)}},
      {"\x1b[1;2P", {scan(84)}},
      {"\x1b[1;5P", {scan(94)}},
      {"\x1b[1;6D", {scan(115)}},
      {"\x1b[1;7A", {NO_CODE}},
      {"\x1b[1;16A", {NO_CODE}},
      {"\x1b[3;5~", {NO_CODE}},
      {"\x1b[1;5D", {scan(115)}},
      {"\x1b[1;5C", {scan(116)}},
      {"\x1b[1;5F", {scan(117)}},
      {"\x1b[4;5~", {scan(117)}},
      {"\x1b[8;5~", {scan(117)}},
      {"\x1b[1;5H", {scan(119)}},
      {"\x1b[1;5~", {scan(119)}},
      {"\x1b[7;5~", {scan(119)}},
      {"\x1b[1;5A", {scan(141)}},
      {"\x1b[1;5B", {scan(145)}},
      {"\x1b[5;5~", {scan(132)}},
      {"\x1b[6;5~", {scan(118)}},
  });
}

// Characters: code page 437 has é, ñ, ½ and ─, not the euro sign, an emoji
// or the C1 control U+009B, nor the first and last code points of each
// length. A byte that is no part of a character is a key without a code
// alone, and what follows it is decoded afresh.
TEST(KeyDecoder, Utf8CharactersAndBytesThatAreNoCharacter) {
  expect_keys({
      {"\xc3\xa9", {"\x82"}},
      {"\xc3\xb1", {"\xa4"}},
      {"\xc2\xbd", {"\xab"}},
      {"\xe2\x94\x80", {"\xc4"}},
      {"\xe2\x82\xac", {NO_CODE}},
      {"\xf0\x9f\x98\x80", {NO_CODE}},
      {"\xc2\x9b", {NO_CODE}},
      {"a\xe2\x82\xac"
       "b",
       {"a", NO_CODE, "b"}},
      {"\xc2\x80", {NO_CODE}},
      {"\xdf\xbf", {NO_CODE}},
      {"\xe0\xa0\x80", {NO_CODE}},
      {"\xed\x9f\xbf", {NO_CODE}},
      {"\xee\x80\x80", {NO_CODE}},
      {"\xef\xbf\xbf", {NO_CODE}},
      {"\xf0\x90\x80\x80", {NO_CODE}},
      {"\xf4\x8f\xbf\xbf", {NO_CODE}},
      // Lone continuation bytes.
      {"\x80", {NO_CODE}},
      {"\xbf"
       "a",
       {NO_CODE, "a"}},
      // Lead bytes that start no character: C0, C1, F5 to FF.
      {"\xc0\x80", {NO_CODE, NO_CODE}},
      {"\xc1\xbf", {NO_CODE, NO_CODE}},
      {"\xc1\x81", {NO_CODE, NO_CODE}},
      {"\xf5\x80\x80\x80", {NO_CODE, NO_CODE, NO_CODE, NO_CODE}},
      {"\xf8\x88\x80\x80\x80", {NO_CODE, NO_CODE, NO_CODE, NO_CODE, NO_CODE}},
      {"\xfe", {NO_CODE}},
      {"\xff\x80", {NO_CODE, NO_CODE}},
      // A lead byte and a byte that cannot continue it.
      {"\xc3"
       "A",
       {NO_CODE, "A"}},
      {"\xc3\xc3\xa9", {NO_CODE, "\x82"}},
      {"\xe2\x82"
       "A",
       {NO_CODE, NO_CODE, "A"}},
      {"\xe2\x1b[A", {NO_CODE, scan(72)}},
      {"\xf0\x9f\x98"
       "\r",
       {NO_CODE, NO_CODE, NO_CODE, "\r"}},
      // Overlong forms (é as three bytes, U+07FF, U+FFFF as four).
      {"\xe0\x83\xa9", {NO_CODE, NO_CODE, NO_CODE}},
      {"\xe0\x9f\xbf", {NO_CODE, NO_CODE, NO_CODE}},
      {"\xf0\x8f\xbf\xbf", {NO_CODE, NO_CODE, NO_CODE, NO_CODE}},
      // Surrogates, and past U+10FFFF.
      {"\xed\xa0\x80", {NO_CODE, NO_CODE, NO_CODE}},
      {"\xed\xbf\xbf", {NO_CODE, NO_CODE, NO_CODE}},
      {"\xf4\x90\x80\x80", {NO_CODE, NO_CODE, NO_CODE, NO_CODE}},
      // A character not yet whole waits for its other bytes.
      {"\xc3", {"unfinished"}},
      {"a\xe2\x94", {"a", "unfinished"}},
  });
}

TEST(KeyDecoder, WhatWaitsForMoreBytes) {
  // ESC that may begin a sequence waits the escape time, then is the Esc key.
  for (std::string_view bytes : {"\x1b", "\x1b[", "\x1b[1", "\x1b[1;5", "\x1bO", "\x1b[[",
                                 "\x1b\x1b", "\x1b\x1b[", "\x1b\x1b[1;"}) {
    EXPECT_EQ(decode_key(bytes, true).kind, Kind::ESCAPE_UNFINISHED)
        << testing::PrintToString(bytes);
    const DecodedKey after_wait = decode_key(bytes, false);
    EXPECT_EQ(after_wait.key, ESC) << testing::PrintToString(bytes);
    EXPECT_EQ(after_wait.length, 1u) << testing::PrintToString(bytes);
  }
  // A character not yet whole waits however long its bytes take.
  for (std::string_view bytes : {"\xc3", "\xe2", "\xe2\x94", "\xf0\x9f\x98"}) {
    EXPECT_EQ(decode_key(bytes, true).kind, Kind::CHARACTER_UNFINISHED)
        << testing::PrintToString(bytes);
    EXPECT_EQ(decode_key(bytes, false).kind, Kind::CHARACTER_UNFINISHED)
        << testing::PrintToString(bytes);
  }
  // ESC and a character is the Esc key at once, without waiting.
  for (std::string_view bytes : {"\x1bx", "\x1b\x1bx", "\x1b\xc3"}) {
    const DecodedKey decoded = decode_key(bytes, true);
    EXPECT_EQ(decoded.key, ESC) << testing::PrintToString(bytes);
    EXPECT_EQ(decoded.length, 1u) << testing::PrintToString(bytes);
  }
  EXPECT_EQ(decode_key("", true).kind, Kind::NONE);
}

}  // namespace
}  // namespace kveltar

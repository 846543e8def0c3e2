// Tests of the key table and the key decoder: byte strings to PC keys.
#include "console/key_table.h"

#include <gtest/gtest.h>

#include <vector>

namespace kveltar {
namespace {

// Every key the bytes give when decoded to the end, as the console would
// after the escape time.
std::vector<std::string> keys_of(std::string_view bytes) {
  std::vector<std::string> keys;
  while (!bytes.empty()) {
    const DecodedKey decoded = decode_key(bytes, false);
    if (!decoded.key.empty()) keys.push_back(decoded.key);
    bytes.remove_prefix(decoded.length);
  }
  return keys;
}

// The key 0 and a scan code.
std::string scan(int code) { return scan_key(static_cast<char>(code)); }

TEST(KeyTable, SequencesGivePcKeys) {
  const struct {
    std::string bytes;
    std::vector<std::string> keys;
  } cases[] = {
      {"\x1b[1~", {scan(71)}},  {"\x1b[7~", {scan(71)}},  {"\x1b[H", {scan(71)}},
      {"\x1bOH", {scan(71)}},   {"\x1b[4~", {scan(79)}},  {"\x1b[8~", {scan(79)}},
      {"\x1b[F", {scan(79)}},   {"\x1bOF", {scan(79)}},   {"\x1b[A", {scan(72)}},
      {"\x1bOB", {scan(80)}},   {"\x1b[C", {scan(77)}},   {"\x1bOD", {scan(75)}},
      {"\x1b[2~", {scan(82)}},  {"\x1b[3~", {scan(83)}},  {"\x1b[5~", {scan(73)}},
      {"\x1b[6~", {scan(81)}},  {"\x1bOP", {scan(59)}},   {"\x1bOS", {scan(62)}},
      {"\x1b[11~", {scan(59)}}, {"\x1b[15~", {scan(63)}}, {"\x1b[17~", {scan(64)}},
      {"\x1b[21~", {scan(68)}}, {"\x1b[[A", {scan(59)}},  {"\x1b[[E", {scan(63)}},
      {"\x1b[1;5D", {scan(115)}}, {"\x1b[1;5C", {scan(116)}}, {"\x1b[1;5F", {scan(117)}},
      {"\x1b[4;5~", {scan(117)}},
      {"\r", {"\r"}},
      {"\x7f", {"\b"}},
      {std::string(1, '\0'), {scan(3)}},
      {"\x03", {"\x03"}},
      {"\x1b", {"\x1b"}},
      {"\x1b[1;3Z" "a", {"a"}},
      {"\x1b[200~b", {"b"}},
      {"\x1bOZc", {"c"}},
      {"\x1b[[Zd", {"d"}},
      {"\x1b[1;5", {}},
      {"\xc3\xa9", {"\x82"}},
      {"\xe2\x94\x80", {"\xc4"}},
      {"\xc3", {"\xc3"}},
      {"\xff\x80", {"\xff", "\x80"}},
      {"ab\x1b[Dc", {"a", "b", scan(75), "c"}},
  };
  for (const auto& c : cases) EXPECT_EQ(keys_of(c.bytes), c.keys) << testing::PrintToString(c.bytes);
}

// ESC and a key that came with it (within the escape time) are that key
// with Alt, as the PC gives it; a character outside code page 437 is a key
// without a PC code.
TEST(KeyTable, AltKeysAndCharactersWithoutACodePage437Code) {
  const std::string no_code = scan(0);
  const struct {
    std::string bytes;
    std::vector<std::string> keys;
  } cases[] = {
      {"\x1bx", {scan(45)}},   {"\x1bX", {scan(45)}},  {"\x1bq", {scan(16)}},
      {"\x1bp", {scan(25)}},   {"\x1b" "a", {scan(30)}},  {"\x1bl", {scan(38)}},
      {"\x1bz", {scan(44)}},   {"\x1bm", {scan(50)}},  {"\x1b" "1", {scan(120)}},
      {"\x1b" "0", {scan(129)}},  {"\x1b-", {scan(130)}}, {"\x1b=", {scan(131)}},
      {"\x1b(", {scan(128)}},  {"\x1b!", {scan(120)}}, {"\x1b]", {scan(27)}},
      {"\x1b;", {scan(39)}},   {"\x1b'", {scan(40)}},  {"\x1b`", {scan(41)}},
      {"\x1b\\", {scan(43)}}, {"\x1b,", {scan(51)}},  {"\x1b/", {scan(53)}},
      {"\x1b?", {scan(53)}},
      // ESC [ and ESC O with nothing after them are Alt keys, not sequences.
      {"\x1b[", {scan(26)}},   {"\x1bO", {scan(24)}},
      {"\x1b ", {" "}},        // Alt-Space is the space on the PC
      {"\x1b\r", {scan(28)}},  {"\x1b\x7f", {scan(14)}}, {"\x1b\b", {scan(14)}},
      {"\x1b\t", {scan(165)}},
      {"\x1b\x1b", {scan(1)}}, {"\x1b\x1b[A", {scan(152)}}, {"\x1b\x1bOH", {scan(151)}},
      {"\x1b\x1b[2~", {scan(162)}}, {"\x1b\x1bOP", {scan(104)}}, {"\x1b\x1b[21~", {scan(113)}},
      {"\x1b\x1b[1;5D", {no_code}}, {"\x1b\x1b[200~x", {"x"}}, {"\x1b\x1bx", {scan(1), "x"}},
      {"\x1b\x01", {no_code}},  {"\x1b\x03", {no_code}},
      {"\x1b\xc3\xa9", {no_code}}, {"\x1b\xe2\x82\xac", {no_code}},
      // Keys with modifiers in the terminal's own form: Alt (or Meta) as
      // above, Shift and Ctrl as the PC gives them, none for Ctrl-Alt.
      {"\x1b[1;3A", {scan(152)}}, {"\x1b[1;9A", {scan(152)}}, {"\x1b[1;3D" "a", {scan(155), "a"}},
      {"\x1b[3;3~", {scan(163)}}, {"\x1b[1;3P", {scan(104)}}, {"\x1b[15;3~", {scan(108)}},
      {"\x1b[1;2A", {scan(72)}},  {"\x1b[1;2P", {scan(84)}},  {"\x1b[1;5P", {scan(94)}},
      {"\x1b[1;6D", {scan(115)}}, {"\x1b[1;7A", {no_code}},   {"\x1b\x1b[1;3D", {no_code}},
      {"\x1b[200;3~", {}},
      {"\x1bxy", {scan(45), "y"}},
      {"a\x1bxb", {"a", scan(45), "b"}},
      // Characters: code page 437 has é, ñ, ½ and ─; not the euro sign, an
      // emoji or the C1 control U+009B.
      {"\xc3\xa9", {"\x82"}},  {"\xc3\xb1", {"\xa4"}}, {"\xc2\xbd", {"\xab"}},
      {"\xe2\x82\xac", {no_code}}, {"\xf0\x9f\x98\x80", {no_code}}, {"\xc2\x9b", {no_code}},
      {"a\xe2\x82\xac" "b", {"a", no_code, "b"}},
  };
  for (const auto& c : cases) EXPECT_EQ(keys_of(c.bytes), c.keys) << testing::PrintToString(c.bytes);
}

TEST(KeyTable, UnfinishedInputWaitsWhileMoreMayFollow) {
  for (std::string_view bytes : {"\x1b", "\x1b[", "\x1b[1", "\x1b[1;5", "\x1bO", "\x1b[[", "\xe2\x94",
                                 "\x1b\x1b", "\x1b\x1b[", "\x1b\x1b[1;", "\x1b\xe2\x82"}) {
    EXPECT_EQ(decode_key(bytes, true).match, KeyMatch::PARTIAL) << testing::PrintToString(bytes);
  }
  EXPECT_EQ(decode_key("", true).match, KeyMatch::NONE);
  EXPECT_EQ(decode_key("\x1bx", true).match, KeyMatch::COMPLETE);
}

TEST(KeyTable, TableSearchHasThreeOutcomes) {
  EXPECT_EQ(find_key_sequence("\x1b[2~rest").match, KeyMatch::COMPLETE);
  EXPECT_EQ(find_key_sequence("\x1b[2~rest").length, 4u);
  EXPECT_EQ(find_key_sequence("\x1b[2").match, KeyMatch::PARTIAL);
  EXPECT_EQ(find_key_sequence("\x1b[9~").match, KeyMatch::NONE);
}

}  // namespace
}  // namespace kveltar

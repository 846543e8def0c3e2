// Tests of the key table's search: plain sequences and modifier forms, complete, partial or none.
#include "console/key_table.h"

#include <gtest/gtest.h>

namespace kveltar {
namespace {

// The scan code, modifiers and length carry meaning only for COMPLETE; the PARTIAL and NONE rows
// expect the no-code value and zeros. Empty input counts as NONE, not PARTIAL, so it is not taken
// for the start of a key.
TEST(KeyTable, SearchHasThreeOutcomes) {
  const struct {
    std::string_view bytes;
    KeyMatch match;
    char scan_code;
    // The number after the semicolon is one more than a sum of Shift 1, Alt 2, Ctrl 4 and Meta 8.
    // So 3 is Alt, 5 is Ctrl, 16 is all four together, and 17 is past the range and matches
    // nothing.
    int held;
    // Bytes of the sequence alone: ESC [ 2 ~ gives 4, and the "rest" behind it is not counted.
    std::size_t length;
  } cases[] = {
      {"\x1b[2~rest", KeyMatch::COMPLETE, SCAN_INSERT, 0, 4},
      {"\x1bOP", KeyMatch::COMPLETE, SCAN_F1, 0, 3},
      {"\x1b[1;3A", KeyMatch::COMPLETE, SCAN_UP, HELD_ALT, 6},
      {"\x1b[1;5D", KeyMatch::COMPLETE, SCAN_LEFT, HELD_CTRL, 6},
      {"\x1b[1;9H", KeyMatch::COMPLETE, SCAN_HOME, HELD_META, 6},
      {"\x1b[15;2~", KeyMatch::COMPLETE, SCAN_F1 + 4, HELD_SHIFT, 7},
      {"\x1b[21;16~", KeyMatch::COMPLETE, SCAN_F10, HELD_META | HELD_CTRL | HELD_ALT | HELD_SHIFT,
       8},
      {"\x1b", KeyMatch::PARTIAL, SCAN_NO_PC_CODE, 0, 0},
      {"\x1b[2", KeyMatch::PARTIAL, SCAN_NO_PC_CODE, 0, 0},
      {"\x1b[1;", KeyMatch::PARTIAL, SCAN_NO_PC_CODE, 0, 0},
      {"\x1b[1;1", KeyMatch::PARTIAL, SCAN_NO_PC_CODE, 0, 0},
      {"\x1b[[", KeyMatch::PARTIAL, SCAN_NO_PC_CODE, 0, 0},
      {"\x1b[9~", KeyMatch::NONE, SCAN_NO_PC_CODE, 0, 0},
      {"\x1b[1;17A", KeyMatch::NONE, SCAN_NO_PC_CODE, 0, 0},
      {"\x1b[1;3Z", KeyMatch::NONE, SCAN_NO_PC_CODE, 0, 0},
      {"\x1bx", KeyMatch::NONE, SCAN_NO_PC_CODE, 0, 0},
      {"", KeyMatch::NONE, SCAN_NO_PC_CODE, 0, 0},
  };
  for (const auto& c : cases) {
    const TableMatch found = find_key_sequence(c.bytes);
    EXPECT_EQ(found.match, c.match) << testing::PrintToString(c.bytes);
    EXPECT_EQ(found.scan_code, c.scan_code) << testing::PrintToString(c.bytes);
    EXPECT_EQ(found.held, c.held) << testing::PrintToString(c.bytes);
    EXPECT_EQ(found.length, c.length) << testing::PrintToString(c.bytes);
  }
}

}  // namespace
}  // namespace kveltar

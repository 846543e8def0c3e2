// The table of byte sequences that terminals send for the PC's keys without
// a character code, and the PC scan codes of those keys.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kveltar {

// PC scan codes the console and the line editor act on.
inline constexpr char SCAN_CTRL_2 = 3;
inline constexpr char SCAN_SHIFT_TAB = 15;
inline constexpr char SCAN_F1 = 59;
inline constexpr char SCAN_F10 = 68;
inline constexpr char SCAN_HOME = 71;
inline constexpr char SCAN_UP = 72;
inline constexpr char SCAN_PAGE_UP = 73;
inline constexpr char SCAN_LEFT = 75;
inline constexpr char SCAN_RIGHT = 77;
inline constexpr char SCAN_END = 79;
inline constexpr char SCAN_DOWN = 80;
inline constexpr char SCAN_PAGE_DOWN = 81;
inline constexpr char SCAN_INSERT = 82;
inline constexpr char SCAN_DELETE = 83;
inline constexpr char SCAN_CTRL_LEFT = 115;
inline constexpr char SCAN_CTRL_RIGHT = 116;
inline constexpr char SCAN_CTRL_END = 117;
inline constexpr char SCAN_CTRL_PAGE_DOWN = 118;
inline constexpr char SCAN_CTRL_HOME = 119;
inline constexpr char SCAN_CTRL_PAGE_UP = static_cast<char>(132);
inline constexpr char SCAN_CTRL_UP = static_cast<char>(141);
inline constexpr char SCAN_CTRL_DOWN = static_cast<char>(145);

// A key the PC keyboard cannot type: a character that code page 437 does
// not have (the euro sign, an emoji), a byte that is no UTF-8 character, or
// a key with modifiers that has no PC code. It is 0 and 0, which no PC key
// gives, so that line inputs refuse it with a beep and the capture ignores
// it, as every key without a role.
inline constexpr char SCAN_NO_PC_CODE = 0;

// The two-character key of a scan code: "\0" then the code.
std::string scan_key(char scan_code);

// The modifiers a terminal reports with a key (its parameter less one).
inline constexpr int HELD_SHIFT = 1;
inline constexpr int HELD_ALT = 2;
inline constexpr int HELD_CTRL = 4;
inline constexpr int HELD_META = 8;

// The outcome of looking for a table sequence at the start of the bytes.
enum class KeyMatch {
  COMPLETE,  // a sequence of `length` bytes
  PARTIAL,   // the bytes so far begin a sequence; more may follow
  NONE,      // no sequence begins so
};

struct TableMatch {
  KeyMatch match = KeyMatch::NONE;
  char scan_code = SCAN_NO_PC_CODE;  // the key, with COMPLETE
  int held = 0;                      // its modifiers, with COMPLETE
  std::size_t length = 0;
};

// The search in the table: a whole sequence at the start of the bytes, the
// start of one, or none. "\x1b[A" is Up; "\x1b[1;3A" is Up with Alt held.
TableMatch find_key_sequence(std::string_view bytes);

}  // namespace kveltar

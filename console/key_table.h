// The keyboard: the bytes a terminal sends, turned into PC key codes
// (one character, or 0 and the key's scan code).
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
// not have (the euro sign, an emoji) or an Alt combination without a PC
// code. It is 0 and 0, which no PC key gives, so that line inputs refuse it
// with a beep and the capture ignores it, as every key without a role.
inline constexpr char SCAN_NO_PC_CODE = 0;

// The two-character key of a scan code: "\0" then the code.
std::string scan_key(char scan_code);

// The outcome of looking for a key at the start of the input bytes.
enum class KeyMatch {
  COMPLETE,  // a key (or a sequence to swallow) of `length` bytes
  PARTIAL,   // the bytes so far begin a sequence; more may follow
  NONE,      // nothing waits
};

struct DecodedKey {
  KeyMatch match = KeyMatch::NONE;
  std::string key;  // empty for a swallowed unknown sequence
  std::size_t length = 0;
};

// The search in the table of terminal sequences alone: a complete entry at
// the start of bytes, the start of an entry, or none.
DecodedKey find_key_sequence(std::string_view bytes);

// The first key of the input bytes. ESC and a key together (within the
// escape time) are that key with Alt, as the PC gives it: ESC x is 0, 45
// (Alt-X), ESC 1 is 0, 120, ESC ESC [ A is 0, 152 (Alt-Up). A character
// outside code page 437 is SCAN_NO_PC_CODE. With more_may_follow false (the
// escape time has passed) nothing is PARTIAL: a lone ESC is the Esc key, an
// unfinished sequence is swallowed, an unfinished UTF-8 character gives its
// bytes one by one.
DecodedKey decode_key(std::string_view bytes, bool more_may_follow);

}  // namespace kveltar

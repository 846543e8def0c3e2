// The key decoder: UTF-8 characters, the Esc key, table sequences with their modifiers and Alt.
#include "console/key_decoder.h"

#include <optional>
#include <utility>

#include "base/control_codes.h"
#include "base/cp437.h"
#include "console/key_table.h"

namespace kveltar {
namespace {

using Kind = DecodedKey::Kind;

DecodedKey key_of(std::string key, std::size_t length) {
  return {Kind::KEY, std::move(key), length};
}

// The Esc key, one byte; what follows it is decoded afresh.
DecodedKey escape_key() { return key_of(std::string(1, ESCAPE), 1); }

// A key of `length` bytes that the PC keyboard cannot type.
DecodedKey no_pc_code(std::size_t length) { return key_of(scan_key(SCAN_NO_PC_CODE), length); }

// PC scan codes of F1 with Shift, Ctrl and Alt; F2 to F10 follow them.
constexpr int SCAN_SHIFT_F1 = 84;
constexpr int SCAN_CTRL_F1 = 94;
constexpr int SCAN_ALT_F1 = 104;

// The keys without a character code and their Ctrl and Alt forms (enhanced
// keyboard); SCAN_NO_PC_CODE where the PC has none.
struct ModifiedScanCodes {
  char plain;
  char ctrl;
  char alt;
};
constexpr ModifiedScanCodes MODIFIED_SCAN_CODES[] = {
    {SCAN_HOME, SCAN_CTRL_HOME, static_cast<char>(151)},
    {SCAN_UP, SCAN_CTRL_UP, static_cast<char>(152)},
    {SCAN_PAGE_UP, SCAN_CTRL_PAGE_UP, static_cast<char>(153)},
    {SCAN_LEFT, SCAN_CTRL_LEFT, static_cast<char>(155)},
    {SCAN_RIGHT, SCAN_CTRL_RIGHT, static_cast<char>(157)},
    {SCAN_END, SCAN_CTRL_END, static_cast<char>(159)},
    {SCAN_DOWN, SCAN_CTRL_DOWN, static_cast<char>(160)},
    {SCAN_PAGE_DOWN, SCAN_CTRL_PAGE_DOWN, static_cast<char>(161)},
    {SCAN_INSERT, SCAN_NO_PC_CODE, static_cast<char>(162)},
    {SCAN_DELETE, SCAN_NO_PC_CODE, static_cast<char>(163)},
};

// The Ctrl (ctrl true) or Alt form of a key that is no F key.
char modified_scan_code(char scan_code, bool ctrl) {
  for (const ModifiedScanCodes& codes : MODIFIED_SCAN_CODES) {
    if (codes.plain == scan_code) return ctrl ? codes.ctrl : codes.alt;
  }
  return SCAN_NO_PC_CODE;
}

// The PC key of a table key with modifiers: Alt (or Meta) the Alt key,
// Shift an F key's Shift code and any other key itself, Ctrl (with or
// without Shift) the Ctrl key; SCAN_NO_PC_CODE where the PC has none
// (Ctrl-Alt-Up, Ctrl-Del).
std::string pc_key(char scan_code, int held) {
  const bool function_key = scan_code >= SCAN_F1 && scan_code <= SCAN_F10;
  const auto function_code = [&](int first) {
    return scan_key(static_cast<char>(first + (scan_code - SCAN_F1)));
  };
  switch (held) {
    case 0:
      return scan_key(scan_code);
    case HELD_ALT:
    case HELD_META:
      if (function_key) return function_code(SCAN_ALT_F1);
      return scan_key(modified_scan_code(scan_code, false));
    case HELD_SHIFT:
      return function_key ? function_code(SCAN_SHIFT_F1) : scan_key(scan_code);
    case HELD_CTRL:
    case HELD_CTRL | HELD_SHIFT:
      if (function_key) return function_code(SCAN_CTRL_F1);
      return scan_key(modified_scan_code(scan_code, true));
    default:
      return scan_key(SCAN_NO_PC_CODE);
  }
}

// The length of a control sequence at the start of bytes (ESC [ or ESC O
// first): ESC [, parameters and intermediates, and a final byte; ESC [ [ and
// one final byte (Linux console); ESC O and one final byte. 0 while
// unfinished; nothing when a byte that cannot be inside one comes first.
std::optional<std::size_t> sequence_length(std::string_view bytes) {
  const auto is_final = [](unsigned char byte) { return byte >= 0x40 && byte <= 0x7E; };
  if (bytes[1] == 'O' || (bytes.size() >= 3 && bytes[2] == '[')) {
    const std::size_t final_place = bytes[1] == 'O' ? 2 : 3;
    if (bytes.size() <= final_place) return 0;
    if (!is_final(static_cast<unsigned char>(bytes[final_place]))) return std::nullopt;
    return final_place + 1;
  }
  for (std::size_t index = 2; index < bytes.size(); ++index) {
    const auto byte = static_cast<unsigned char>(bytes[index]);
    if (is_final(byte)) return index + 1;
    if (byte < 0x20 || byte > 0x3F) return std::nullopt;
  }
  return 0;
}

// Bytes that begin with ESC [ or ESC O: a key of the table, a sequence that
// is none, ESC unfinished while more may follow, or else the Esc key.
DecodedKey decode_sequence(std::string_view bytes, bool more_may_follow) {
  const TableMatch found = find_key_sequence(bytes);
  if (found.match == KeyMatch::COMPLETE) {
    return key_of(pc_key(found.scan_code, found.held), found.length);
  }
  const std::optional<std::size_t> length = sequence_length(bytes);
  if (length && *length > 0) return {Kind::UNKNOWN_SEQUENCE, {}, *length};
  if (length && more_may_follow) return {Kind::ESCAPE_UNFINISHED, {}, 0};
  return escape_key();
}

// ESC ESC: Alt and the key of the table sequence after the first ESC, or
// else the Esc key.
DecodedKey decode_alt_sequence(std::string_view bytes, bool more_may_follow) {
  const TableMatch found = find_key_sequence(bytes.substr(1));
  if (found.match == KeyMatch::COMPLETE) {
    return key_of(pc_key(found.scan_code, found.held | HELD_ALT), found.length + 1);
  }
  if (found.match == KeyMatch::PARTIAL && more_may_follow) return {Kind::ESCAPE_UNFINISHED, {}, 0};
  return escape_key();
}

// Bytes that begin with ESC.
DecodedKey decode_escape(std::string_view bytes, bool more_may_follow) {
  if (bytes.size() == 1) {
    return more_may_follow ? DecodedKey{Kind::ESCAPE_UNFINISHED, {}, 0} : escape_key();
  }
  if (bytes[1] == '[' || bytes[1] == 'O') return decode_sequence(bytes, more_may_follow);
  if (bytes[1] == ESCAPE) return decode_alt_sequence(bytes, more_may_follow);
  return escape_key();
}

// What a UTF-8 lead byte begins: the character's length and the range of
// its second byte, which excludes overlong forms (E0 80..9F, F0 80..8F),
// surrogates (ED A0..BF) and code points past U+10FFFF (F4 90..BF).
struct Utf8Lead {
  std::size_t length;
  unsigned char second_low;
  unsigned char second_high;
};

// The lead of a character, or nothing for a byte that starts none (a
// continuation byte, C0, C1, F5..FF).
std::optional<Utf8Lead> utf8_lead(unsigned char first) {
  if (first >= 0xC2 && first <= 0xDF) return Utf8Lead{2, 0x80, 0xBF};
  if (first == 0xE0) return Utf8Lead{3, 0xA0, 0xBF};
  if (first == 0xED) return Utf8Lead{3, 0x80, 0x9F};
  if (first >= 0xE1 && first <= 0xEF) return Utf8Lead{3, 0x80, 0xBF};
  if (first == 0xF0) return Utf8Lead{4, 0x90, 0xBF};
  if (first >= 0xF1 && first <= 0xF3) return Utf8Lead{4, 0x80, 0xBF};
  if (first == 0xF4) return Utf8Lead{4, 0x80, 0x8F};
  return std::nullopt;
}

// The key of a UTF-8 character at the start of bytes (bytes[0] is 0x80 or
// more): its code page 437 code, or SCAN_NO_PC_CODE when code page 437 has
// none; a byte that is no part of a character is SCAN_NO_PC_CODE alone.
DecodedKey decode_utf8(std::string_view bytes) {
  const auto first = static_cast<unsigned char>(bytes[0]);
  const std::optional<Utf8Lead> lead = utf8_lead(first);
  if (!lead) return no_pc_code(1);
  char32_t character = first & (0x7F >> lead->length);
  for (std::size_t index = 1; index < lead->length; ++index) {
    if (index >= bytes.size()) return {Kind::CHARACTER_UNFINISHED, {}, 0};
    const auto next = static_cast<unsigned char>(bytes[index]);
    const unsigned char low = index == 1 ? lead->second_low : 0x80;
    const unsigned char high = index == 1 ? lead->second_high : 0xBF;
    if (next < low || next > high) return no_pc_code(1);
    character = (character << 6) | (next & 0x3F);
  }
  const auto code = cp437_upper_code_of(character);
  if (!code) return no_pc_code(lead->length);
  return key_of(std::string(1, static_cast<char>(*code)), lead->length);
}

// One byte below 0x80 as a key: Backspace 127 is 8, byte 0 (Ctrl-2) is 0 and 3.
std::string single_byte_key(unsigned char byte) {
  if (byte == 0) return scan_key(SCAN_CTRL_2);
  if (byte == DELETE) return std::string(1, BACKSPACE);
  return std::string(1, static_cast<char>(byte));
}

}  // namespace

DecodedKey decode_key(std::string_view bytes, bool more_may_follow) {
  if (bytes.empty()) return {};
  const auto first = static_cast<unsigned char>(bytes[0]);
  if (first == ESCAPE) return decode_escape(bytes, more_may_follow);
  if (first >= 0x80) return decode_utf8(bytes);
  return key_of(single_byte_key(first), 1);
}

}  // namespace kveltar

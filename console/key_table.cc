// The table of terminal byte sequences and the PC keys they stand for.
#include "console/key_table.h"

#include <optional>
#include <utility>

#include "base/control_codes.h"
#include "base/cp437.h"

namespace kveltar {
namespace {

struct KeySequence {
  std::string_view bytes;
  char scan_code;
};

// What xterm-compatible terminals, tmux, screen and the Linux console send.
constexpr KeySequence KEY_SEQUENCES[] = {
    {"\x1b[1~", SCAN_HOME},        {"\x1b[7~", SCAN_HOME},
    {"\x1b[H", SCAN_HOME},         {"\x1bOH", SCAN_HOME},
    {"\x1b[4~", SCAN_END},         {"\x1b[8~", SCAN_END},
    {"\x1b[F", SCAN_END},          {"\x1bOF", SCAN_END},
    {"\x1b[A", SCAN_UP},           {"\x1bOA", SCAN_UP},
    {"\x1b[B", SCAN_DOWN},         {"\x1bOB", SCAN_DOWN},
    {"\x1b[C", SCAN_RIGHT},        {"\x1bOC", SCAN_RIGHT},
    {"\x1b[D", SCAN_LEFT},         {"\x1bOD", SCAN_LEFT},
    {"\x1b[2~", SCAN_INSERT},      {"\x1b[3~", SCAN_DELETE},
    {"\x1b[5~", SCAN_PAGE_UP},     {"\x1b[6~", SCAN_PAGE_DOWN},
    {"\x1bOP", SCAN_F1},           {"\x1bOQ", SCAN_F1 + 1},
    {"\x1bOR", SCAN_F1 + 2},       {"\x1bOS", SCAN_F1 + 3},
    {"\x1b[11~", SCAN_F1},         {"\x1b[12~", SCAN_F1 + 1},
    {"\x1b[13~", SCAN_F1 + 2},     {"\x1b[14~", SCAN_F1 + 3},
    {"\x1b[15~", SCAN_F1 + 4},     {"\x1b[17~", SCAN_F1 + 5},
    {"\x1b[18~", SCAN_F1 + 6},     {"\x1b[19~", SCAN_F1 + 7},
    {"\x1b[20~", SCAN_F1 + 8},     {"\x1b[21~", SCAN_F10},
    {"\x1b[[A", SCAN_F1},          {"\x1b[[B", SCAN_F1 + 1},
    {"\x1b[[C", SCAN_F1 + 2},      {"\x1b[[D", SCAN_F1 + 3},
    {"\x1b[[E", SCAN_F1 + 4},      {"\x1b[Z", SCAN_SHIFT_TAB},
    {"\x1b[1;5D", SCAN_CTRL_LEFT}, {"\x1b[1;5C", SCAN_CTRL_RIGHT},
    {"\x1b[1;5F", SCAN_CTRL_END},  {"\x1b[4;5~", SCAN_CTRL_END},
    {"\x1b[8;5~", SCAN_CTRL_END},  {"\x1b[1;5H", SCAN_CTRL_HOME},
    {"\x1b[1;5~", SCAN_CTRL_HOME}, {"\x1b[7;5~", SCAN_CTRL_HOME},
    {"\x1b[1;5A", SCAN_CTRL_UP},   {"\x1b[1;5B", SCAN_CTRL_DOWN},
    {"\x1b[5;5~", SCAN_CTRL_PAGE_UP}, {"\x1b[6;5~", SCAN_CTRL_PAGE_DOWN},
};

// The length of a control sequence that no table entry knows, swallowed
// whole: ESC [ parameters and intermediates up to a final byte, ESC [ [ and
// one byte (Linux console), ESC O and one byte. 0 while unfinished.
std::size_t unknown_sequence_length(std::string_view bytes) {
  if (bytes[1] == 'O') return bytes.size() >= 3 ? 3 : 0;
  if (bytes.size() >= 3 && bytes[2] == '[') return bytes.size() >= 4 ? 4 : 0;
  for (std::size_t index = 2; index < bytes.size(); ++index) {
    const auto byte = static_cast<unsigned char>(bytes[index]);
    if (byte >= 0x40 && byte <= 0x7E) return index + 1;
    // Anything that cannot be inside a sequence ends it just before itself.
    if (byte < 0x20 || byte > 0x3F) return index;
  }
  return 0;
}

std::optional<std::string> modified_key(std::string_view sequence);

// Bytes that begin with ESC [ or ESC O: a key of the table, a key with
// modifiers, an unknown sequence swallowed whole, or PARTIAL while more may
// follow. Nothing when
// no more follows ESC [ or ESC O: those two are Alt keys.
std::optional<DecodedKey> decode_sequence(std::string_view bytes, bool more_may_follow) {
  DecodedKey found = find_key_sequence(bytes);
  if (found.match == KeyMatch::COMPLETE) return found;
  const std::size_t unknown = unknown_sequence_length(bytes);
  if (unknown > 0) {
    return DecodedKey{KeyMatch::COMPLETE, modified_key(bytes.substr(0, unknown)).value_or(""), unknown};
  }
  if (more_may_follow) return DecodedKey{KeyMatch::PARTIAL, {}, 0};
  if (bytes.size() == 2) return std::nullopt;
  return DecodedKey{KeyMatch::COMPLETE, {}, bytes.size()};
}

// The length of a UTF-8 character from its first byte; 0 for a byte that
// starts none.
std::size_t utf8_length(unsigned char first) {
  if (first >= 0xC2 && first <= 0xDF) return 2;
  if (first >= 0xE0 && first <= 0xEF) return 3;
  if (first >= 0xF0 && first <= 0xF4) return 4;
  return 0;
}

// The key of a UTF-8 character at the start of bytes: its code page 437
// code, or SCAN_NO_PC_CODE when code page 437 has none; PARTIAL while the
// character is unfinished; nothing when the bytes are no UTF-8 character.
std::optional<DecodedKey> decode_utf8(std::string_view bytes, bool more_may_follow) {
  const std::size_t length = utf8_length(static_cast<unsigned char>(bytes[0]));
  if (length == 0) return std::nullopt;
  char32_t character = static_cast<unsigned char>(bytes[0]) & (0x7F >> length);
  for (std::size_t index = 1; index < length; ++index) {
    if (index >= bytes.size()) {
      if (more_may_follow) return DecodedKey{KeyMatch::PARTIAL, {}, 0};
      return std::nullopt;
    }
    const auto next = static_cast<unsigned char>(bytes[index]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    character = (character << 6) | (next & 0x3F);
  }
  const auto code = cp437_upper_code_of(character);
  if (!code) return DecodedKey{KeyMatch::COMPLETE, scan_key(SCAN_NO_PC_CODE), length};
  return DecodedKey{KeyMatch::COMPLETE, std::string(1, static_cast<char>(*code)), length};
}

// The rows of the PC keyboard, unshifted and shifted, and the Alt scan code
// of each row's first key; the codes run on along the row (Alt-W is 17).
struct AltRow {
  std::string_view plain;
  std::string_view shifted;
  int first_scan_code;
};
constexpr AltRow ALT_ROWS[] = {
    {"1234567890-=", "!@#$%^&*()_+", 120},
    {"qwertyuiop[]", "QWERTYUIOP{}", 16},
    {"asdfghjkl;'`", "ASDFGHJKL:\"~", 30},
    {"\\zxcvbnm,./", "|ZXCVBNM<>?", 43},
};

// PC Alt scan codes of keys that are no character.
constexpr char SCAN_ALT_ESCAPE = 1;
constexpr char SCAN_ALT_BACKSPACE = 14;
constexpr char SCAN_ALT_ENTER = 28;
constexpr char SCAN_ALT_TAB = static_cast<char>(165);
constexpr char SCAN_ALT_F1 = 104;

// The keys without a character code and their Alt forms (enhanced keyboard).
constexpr std::pair<char, char> ALT_SCAN_CODES[] = {
    {SCAN_HOME, static_cast<char>(151)},      {SCAN_UP, static_cast<char>(152)},
    {SCAN_PAGE_UP, static_cast<char>(153)},   {SCAN_LEFT, static_cast<char>(155)},
    {SCAN_RIGHT, static_cast<char>(157)},     {SCAN_END, static_cast<char>(159)},
    {SCAN_DOWN, static_cast<char>(160)},      {SCAN_PAGE_DOWN, static_cast<char>(161)},
    {SCAN_INSERT, static_cast<char>(162)},    {SCAN_DELETE, static_cast<char>(163)},
};

// The PC key of Alt and a one-byte key: Alt-X is 0, 45, Alt-( is Alt-9
// (0, 128), Alt-Space is the space; SCAN_NO_PC_CODE when the PC has no code.
std::string alt_of_byte(unsigned char byte) {
  if (byte == ' ') return " ";
  for (const AltRow& row : ALT_ROWS) {
    for (const std::string_view keys : {row.plain, row.shifted}) {
      const std::size_t place = keys.find(static_cast<char>(byte));
      if (place != std::string_view::npos) {
        return scan_key(static_cast<char>(row.first_scan_code + static_cast<int>(place)));
      }
    }
  }
  switch (byte) {
    case '\r':
      return scan_key(SCAN_ALT_ENTER);
    case BACKSPACE:
    case DELETE:
      return scan_key(SCAN_ALT_BACKSPACE);
    case TAB:
      return scan_key(SCAN_ALT_TAB);
    default:
      return scan_key(SCAN_NO_PC_CODE);
  }
}

// The PC key of Alt and a key without a character code (Alt-Up is 0, 152).
std::string alt_of_scan_key(const std::string& key) {
  const char scan_code = key[1];
  if (scan_code >= SCAN_F1 && scan_code <= SCAN_F10) {
    return scan_key(static_cast<char>(SCAN_ALT_F1 + (scan_code - SCAN_F1)));
  }
  for (const auto& [plain, alt] : ALT_SCAN_CODES) {
    if (plain == scan_code) return scan_key(alt);
  }
  return scan_key(SCAN_NO_PC_CODE);
}

// PC scan codes of F1 with Shift and with Ctrl; F2 to F10 follow them.
constexpr int SCAN_SHIFT_F1 = 84;
constexpr int SCAN_CTRL_F1 = 94;

// A whole number of decimal digits, or nothing.
std::optional<int> parameter_value(std::string_view digits) {
  if (digits.empty() || digits.size() > 3) return std::nullopt;
  int value = 0;
  for (const char digit : digits) {
    if (digit < '0' || digit > '9') return std::nullopt;
    value = value * 10 + (digit - '0');
  }
  return value;
}

// The key of the table that these exact bytes are, or nothing.
std::optional<std::string> table_key(const std::string& bytes) {
  const DecodedKey found = find_key_sequence(bytes);
  if (found.match != KeyMatch::COMPLETE || found.length != bytes.size()) return std::nullopt;
  return found.key;
}

// A key with modifiers in the terminal's own form, ESC [ 1 ; M A or
// ESC [ 3 ; M ~, where M - 1 holds Shift 1, Alt 2, Ctrl 4 and Meta 8.
struct ModifiedSequence {
  std::string plain;  // the same key's sequence without modifiers
  int held;           // the modifiers held
};

// The parts of a sequence with modifiers, or nothing for any other sequence.
std::optional<ModifiedSequence> parse_modified_sequence(std::string_view sequence) {
  const std::size_t separator = sequence.find(';');
  if (!sequence.starts_with("\x1b[") || separator == std::string_view::npos) return std::nullopt;
  const auto modifiers =
      parameter_value(sequence.substr(separator + 1, sequence.size() - separator - 2));
  if (!modifiers || *modifiers < 2) return std::nullopt;
  const std::string_view first = sequence.substr(2, separator - 2);
  const char final_byte = sequence.back();
  if (final_byte == '~') return ModifiedSequence{"\x1b[" + std::string(first) + "~", *modifiers - 1};
  if (first != "1") return std::nullopt;
  // Cursor keys keep their ESC [ form; F1 to F4 are ESC O without modifiers.
  const bool cursor_key = std::string_view("ABCDFH").find(final_byte) != std::string_view::npos;
  return ModifiedSequence{std::string(cursor_key ? "\x1b[" : "\x1bO") + final_byte, *modifiers - 1};
}

// The modifiers a sequence can hold.
constexpr int HELD_SHIFT = 1;
constexpr int HELD_ALT = 2;
constexpr int HELD_CTRL = 4;
constexpr int HELD_META = 8;

// The PC key of a sequence with modifiers that the table does not list: Alt
// (or Meta) the Alt key, Shift an F key's Shift code and any other key
// itself, Ctrl (with or without Shift) an F key's Ctrl code or the table's
// Ctrl key; SCAN_NO_PC_CODE where the PC has none. Nothing when the bytes
// are no key with modifiers.
std::optional<std::string> modified_key(std::string_view sequence) {
  const auto modified = parse_modified_sequence(sequence);
  if (!modified) return std::nullopt;
  const auto plain = table_key(modified->plain);
  if (!plain) return std::nullopt;
  const char scan_code = (*plain)[1];
  const bool function_key = scan_code >= SCAN_F1 && scan_code <= SCAN_F10;
  const auto function_code = [&](int first) {
    return scan_key(static_cast<char>(first + (scan_code - SCAN_F1)));
  };
  switch (modified->held) {
    case HELD_ALT:
    case HELD_META:
      return alt_of_scan_key(*plain);
    case HELD_SHIFT:
      return function_key ? function_code(SCAN_SHIFT_F1) : *plain;
    case HELD_CTRL:
    case HELD_CTRL | HELD_SHIFT: {
      if (function_key) return function_code(SCAN_CTRL_F1);
      std::string with_ctrl(sequence.substr(0, sequence.find(';') + 1));
      with_ctrl += "5";
      with_ctrl += sequence.back();
      return table_key(with_ctrl).value_or(scan_key(SCAN_NO_PC_CODE));
    }
    default:
      return scan_key(SCAN_NO_PC_CODE);
  }
}

// ESC ESC: Alt-Esc, or Alt and the key of the sequence after the first ESC.
DecodedKey decode_alt_escape(std::string_view bytes, bool more_may_follow) {
  const std::string_view rest = bytes.substr(1);
  if (rest.size() == 1) {
    if (more_may_follow) return {KeyMatch::PARTIAL, {}, 0};
    return {KeyMatch::COMPLETE, scan_key(SCAN_ALT_ESCAPE), 2};
  }
  if (rest[1] != '[' && rest[1] != 'O') return {KeyMatch::COMPLETE, scan_key(SCAN_ALT_ESCAPE), 2};
  const std::optional<DecodedKey> inner = decode_sequence(rest, more_may_follow);
  if (!inner) return {KeyMatch::COMPLETE, scan_key(SCAN_NO_PC_CODE), bytes.size()};
  if (inner->match == KeyMatch::PARTIAL) return *inner;
  const std::string key = inner->key.empty() ? std::string() : alt_of_scan_key(inner->key);
  return {KeyMatch::COMPLETE, key, inner->length + 1};
}

// ESC and one more key that came with it: that key with Alt.
DecodedKey decode_alt_key(std::string_view bytes, bool more_may_follow) {
  if (bytes[1] == ESCAPE) return decode_alt_escape(bytes, more_may_follow);
  if (const auto character = decode_utf8(bytes.substr(1), more_may_follow)) {
    if (character->match == KeyMatch::PARTIAL) return *character;
    return {KeyMatch::COMPLETE, scan_key(SCAN_NO_PC_CODE), character->length + 1};
  }
  return {KeyMatch::COMPLETE, alt_of_byte(static_cast<unsigned char>(bytes[1])), 2};
}

// An escape sequence, the Esc key or an Alt key at the start of bytes
// (bytes[0] is ESC).
DecodedKey decode_escape(std::string_view bytes, bool more_may_follow) {
  if (bytes.size() == 1) {
    if (more_may_follow) return {KeyMatch::PARTIAL, {}, 0};
    return {KeyMatch::COMPLETE, std::string(1, ESCAPE), 1};
  }
  if (bytes[1] == '[' || bytes[1] == 'O') {
    if (const auto sequence = decode_sequence(bytes, more_may_follow)) return *sequence;
  }
  return decode_alt_key(bytes, more_may_follow);
}

// One byte as a key: Backspace 127 is 8, byte 0 (Ctrl-2) is 0 and 3.
std::string single_byte_key(unsigned char byte) {
  if (byte == 0) return scan_key(SCAN_CTRL_2);
  if (byte == DELETE) return std::string(1, BACKSPACE);
  return std::string(1, static_cast<char>(byte));
}

}  // namespace

std::string scan_key(char scan_code) { return std::string{'\0', scan_code}; }

DecodedKey find_key_sequence(std::string_view bytes) {
  bool partial = false;
  for (const KeySequence& entry : KEY_SEQUENCES) {
    if (bytes.starts_with(entry.bytes)) {
      return {KeyMatch::COMPLETE, scan_key(entry.scan_code), entry.bytes.size()};
    }
    if (!bytes.empty() && entry.bytes.starts_with(bytes)) partial = true;
  }
  return {partial ? KeyMatch::PARTIAL : KeyMatch::NONE, {}, 0};
}

DecodedKey decode_key(std::string_view bytes, bool more_may_follow) {
  if (bytes.empty()) return {};
  if (bytes[0] == ESCAPE) return decode_escape(bytes, more_may_follow);
  if (auto character = decode_utf8(bytes, more_may_follow)) return *character;
  return {KeyMatch::COMPLETE, single_byte_key(static_cast<unsigned char>(bytes[0])), 1};
}

}  // namespace kveltar

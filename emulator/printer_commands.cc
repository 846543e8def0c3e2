// The printer commands the emulator recognises, and how many bytes each takes.
#include "emulator/printer_commands.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace kveltar::tools {
namespace {

// A reader of the bytes after an Esc that never reads past the end.
class Cursor {
 public:
  Cursor(std::string_view bytes, std::size_t at) : bytes_(bytes), at_(at) {}
  bool more() const { return at_ < bytes_.size(); }
  std::uint8_t peek(std::size_t ahead = 0) const {
    return at_ + ahead < bytes_.size() ? static_cast<std::uint8_t>(bytes_[at_ + ahead]) : 0;
  }
  std::uint8_t next() { return more() ? static_cast<std::uint8_t>(bytes_[at_++]) : 0; }
  void skip(std::size_t count) { at_ = std::min(bytes_.size(), at_ + count); }
  // Skips up to and including the next NUL.
  void skip_past_nul() {
    while (more() && next() != 0) {
    }
  }
  std::size_t at() const { return at_; }

 private:
  std::string_view bytes_;
  std::size_t at_;
};

bool is_group_character(std::uint8_t c) { return c >= 0x60 && c <= 0x7E; }
bool is_value_character(std::uint8_t c) { return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; }

// Esc [ parameters, intermediates, final byte.
void skip_control_sequence(Cursor& cursor) {
  while (cursor.more()) {
    const std::uint8_t c = cursor.next();
    if (c >= 0x40 && c <= 0x7E) return;
  }
}

// After Esc and the parameter character: the group character, then values
// each closed by a parameter character.
void skip_parameterised_command(Cursor& cursor) {
  if (is_group_character(cursor.peek())) cursor.next();
  while (cursor.more()) {
    std::string value;
    while (is_value_character(cursor.peek())) value.push_back(static_cast<char>(cursor.next()));
    const std::uint8_t closing = cursor.next();
    if (closing == 'W' || closing == 'w') cursor.skip(static_cast<std::size_t>(std::abs(std::atol(value.c_str()))));
    if (!is_group_character(closing)) return;
  }
}

// True when the command character after Esc starts a parameterised command
// rather than a command of fixed parameter bytes: the characters both
// syntaxes use count as parameterised when a group character or a value
// follows.
bool is_parameterised(std::uint8_t command, std::uint8_t following) {
  const std::string_view shared = "&*()%";
  if (command < 0x21 || command > 0x2F) return false;
  if (shared.find(static_cast<char>(command)) == std::string_view::npos) return false;
  if (command == '(' && following >= 'A' && following <= 'Z') return false;  // Esc ( C nL nH ...
  return is_group_character(following) || is_value_character(following);
}

// The parameter bytes of a fixed-length command, by its command character.
std::size_t fixed_parameter_count(std::uint8_t command) {
  static constexpr std::string_view ONE = "!-+/3AJjNQlWwxkapqrtUSIR% ist";
  static constexpr std::string_view TWO = "$\\ef?";
  static constexpr std::string_view THREE = "X&";
  const char c = static_cast<char>(command);
  if (ONE.find(c) != std::string_view::npos) return 1;
  if (TWO.find(c) != std::string_view::npos) return 2;
  if (THREE.find(c) != std::string_view::npos) return 3;
  return 0;
}

// The bytes per column of a bit image of the given density (Esc * m).
std::size_t bytes_per_column(std::uint8_t density) {
  if (density >= 71) return 6;
  if (density >= 32) return 3;
  return 1;
}

// After Esc and a fixed-length command character: its parameters and data.
void skip_fixed_command(Cursor& cursor, std::uint8_t command) {
  const auto count_of = [&cursor] {
    const std::size_t low = cursor.next();
    return low + 256 * static_cast<std::size_t>(cursor.next());
  };
  switch (command) {
    case 'K': case 'L': case 'Y': case 'Z':  // bit image: nL nH, a byte a column
      cursor.skip(count_of());
      return;
    case '*': {  // bit image: m nL nH, then the columns
      const std::uint8_t density = cursor.next();
      cursor.skip(count_of() * bytes_per_column(density));
      return;
    }
    case '^': {  // nine-pin image: m nL nH, two bytes a column
      cursor.next();
      cursor.skip(count_of() * 2);
      return;
    }
    case '(':  // extended command: a letter, nL nH and that many bytes
      cursor.next();
      cursor.skip(count_of());
      return;
    case 'B': case 'D': case 'b':  // tab stops up to a NUL
      cursor.skip_past_nul();
      return;
    case 'C':  // page length in lines, or in inches after a NUL
      if (cursor.next() == 0) cursor.next();
      return;
    default:
      cursor.skip(fixed_parameter_count(command));
  }
}

}  // namespace

std::size_t command_length(std::string_view bytes, std::size_t at) {
  Cursor cursor(bytes, at + 1);
  const std::uint8_t command = cursor.next();
  if (command == '[') {
    skip_control_sequence(cursor);
  } else if (is_parameterised(command, cursor.peek())) {
    skip_parameterised_command(cursor);
  } else {
    skip_fixed_command(cursor, command);
  }
  return std::max<std::size_t>(1, cursor.at() - at);
}

}  // namespace kveltar::tools

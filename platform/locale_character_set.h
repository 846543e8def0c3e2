// The character set of the locale the environment names for characters:
// the terminal is taken to show that set, and the screen is drawn in UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace kveltar::platform {

// The character set of the locale that LC_ALL, LC_CTYPE or LANG names (the
// first set of them): the system's name for it ("UTF-8", "ANSI_X3.4-1968"
// for the C locale), or where the system has no such locale the set its name
// gives. The program's own locale is left as it was.
std::string locale_character_set();

// The set a locale name gives: "en_US.UTF-8@euro" -> "UTF-8"; empty for a
// name without one ("C", "de_DE").
std::string character_set_in_name(std::string_view locale_name);

// True for UTF-8 in any of its spellings: "UTF-8", "utf8".
bool is_utf8(std::string_view character_set);

// The failure when the set is not UTF-8, naming the set (its bytes outside
// printable ASCII shown as "?", its first 26 only) and what would do, short
// enough for one row after "kveltar: ": "needs a UTF-8 locale, not
// ANSI_X3.4-1968: try LANG=C.UTF-8"; empty for UTF-8.
std::string utf8_needed(std::string_view character_set);

}  // namespace kveltar::platform

// The character set of the locale the environment names for characters:
// the terminal is taken to show that set, and the screen is drawn in UTF-8,
// so any other set is refused.
#pragma once

#include <string>
#include <string_view>

namespace kveltar::platform {

// The variables that name the locale for characters, as an environment has
// them: null when unset.
struct LocaleVariables {
  const char* lc_all = nullptr;
  const char* lc_ctype = nullptr;
  const char* lang = nullptr;
};

// Those of this process's environment.
LocaleVariables locale_variables_in_environment();

// The locale the variables name for characters, as the system takes them:
// LC_ALL wins, then LC_CTYPE, then LANG, an empty value counting as unset;
// "C" when none names one.
std::string character_locale_name(const LocaleVariables& variables);

// The character set of the named locale: the system's name for it ("UTF-8",
// "ANSI_X3.4-1968" for the C locale), or where the system has no such locale
// the set its name gives. The program's own locale is left as it is.
std::string character_set_of_locale(const std::string& locale_name);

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

// Why the screen cannot be drawn in the locale the variables name (its
// character set is not UTF-8); empty when it can.
std::string locale_refusal(const LocaleVariables& variables);

}  // namespace kveltar::platform

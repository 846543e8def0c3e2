// The locale's character set, read without changing the program's locale,
// and whether the screen can be drawn in it.
#include "platform/locale_character_set.h"

#include <langinfo.h>
#include <locale.h>

#include <cctype>
#include <cstdlib>

#include "base/printable_text.h"

namespace kveltar::platform {
namespace {

// The longest character set name shown in the message, which stays within
// one 80-column row behind the program's name.
constexpr std::size_t SHOWN_NAME_MAX = 26;

}  // namespace

LocaleVariables locale_variables_in_environment() {
  return {std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG")};
}

std::string character_locale_name(const LocaleVariables& variables) {
  for (const char* value : {variables.lc_all, variables.lc_ctype, variables.lang}) {
    if (value != nullptr && *value != '\0') return value;
  }
  return "C";
}

std::string character_set_of_locale(const std::string& locale_name) {
  const locale_t locale = newlocale(LC_CTYPE_MASK, locale_name.c_str(), locale_t{});
  if (locale == locale_t{}) return character_set_in_name(locale_name);
  std::string character_set = nl_langinfo_l(CODESET, locale);
  freelocale(locale);
  return character_set;
}

std::string character_set_in_name(std::string_view locale_name) {
  const std::size_t dot = locale_name.find('.');
  if (dot == std::string_view::npos) return {};
  const std::string_view rest = locale_name.substr(dot + 1);
  return std::string(rest.substr(0, rest.find('@')));
}

bool is_utf8(std::string_view character_set) {
  std::string letters;
  for (const char c : character_set) {
    if (c != '-' && c != '_')
      letters += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return letters == "utf8";
}

std::string utf8_needed(std::string_view character_set) {
  if (is_utf8(character_set)) return {};
  std::string shown = printable_text(character_set, SHOWN_NAME_MAX);
  if (shown.empty()) shown = "unknown";
  return "needs a UTF-8 locale, not " + shown + ": try LANG=C.UTF-8";
}

std::string locale_refusal(const LocaleVariables& variables) {
  return utf8_needed(character_set_of_locale(character_locale_name(variables)));
}

}  // namespace kveltar::platform

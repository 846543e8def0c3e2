// The locale's character set, read without changing the program's locale.
#include "platform/locale_character_set.h"

#include <langinfo.h>

#include <cctype>
#include <clocale>
#include <cstdlib>

namespace kveltar::platform {
namespace {

// The longest character set name shown in the message, which stays within
// one 80-column row behind the program's name.
constexpr std::size_t SHOWN_NAME_MAX = 26;

// The locale name the environment gives for characters, as setlocale reads it.
std::string_view locale_name_in_environment() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return {};
}

}  // namespace

std::string locale_character_set() {
  const char* own = std::setlocale(LC_CTYPE, nullptr);
  const std::string kept = own == nullptr ? "C" : own;
  std::string character_set;
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    character_set = nl_langinfo(CODESET);
  } else {
    character_set = character_set_in_name(locale_name_in_environment());
  }
  std::setlocale(LC_CTYPE, kept.c_str());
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
  std::string shown;
  for (const char c : character_set.substr(0, SHOWN_NAME_MAX))
    shown += (c > ' ' && c < 0x7F) ? c : '?';
  if (shown.empty()) shown = "unknown";
  return "needs a UTF-8 locale, not " + shown + ": try LANG=C.UTF-8";
}

}  // namespace kveltar::platform

// The schemes of printers' names.
#include "device/name_scheme.h"

#include <algorithm>
#include <cctype>

namespace kveltar::device {

bool has_scheme(std::string_view name, std::string_view scheme) {
  return name.size() >= scheme.size() &&
         std::equal(scheme.begin(), scheme.end(), name.begin(), [](char expected, char given) {
           return expected == std::tolower(static_cast<unsigned char>(given));
         });
}

// A scheme is a letter, then letters, digits, "+", "-" or ".".
bool has_any_scheme(std::string_view name) {
  const std::size_t colon = name.find(':');
  if (colon == 0 || colon == std::string_view::npos ||
      std::isalpha(static_cast<unsigned char>(name[0])) == 0) {
    return false;
  }
  return std::all_of(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(colon),
                     [](char byte) {
                       return std::isalnum(static_cast<unsigned char>(byte)) != 0 || byte == '+' ||
                              byte == '-' || byte == '.';
                     });
}

}  // namespace kveltar::device

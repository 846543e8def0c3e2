// Text made safe to show: printable ASCII kept, every other byte a "?".
#include "base/printable_text.h"

#include <algorithm>

namespace kveltar {

std::string printable_text(std::string_view text, std::size_t limit) {
  std::string shown(text.substr(0, limit));
  std::replace_if(
      shown.begin(), shown.end(), [](char byte) { return byte < ' ' || byte > '~'; }, '?');
  return shown;
}

}  // namespace kveltar

// The text store: the one budget every text of the run is charged to.
#include "base/text_store.h"

#include "base/program_end.h"

namespace kveltar {

std::size_t TextStore::cost(std::size_t length) {
  if (length == 0) return 0;
  return (length + 1) / 2 * 2 + 2;
}

void TextStore::charge(std::size_t length, CodeLocation where) {
  const std::size_t needed = cost(length);
  if (needed > free()) raise_fatal_error(ErrorCode::OUT_OF_STRING_SPACE, where);
  used_ += needed;
}

void TextStore::release(std::size_t length) { used_ -= cost(length); }

void TextStore::recharge(std::size_t old_length, std::size_t new_length, CodeLocation where) {
  release(old_length);
  charge(new_length, where);
}

void TextStore::hold(std::string& held, std::string value, CodeLocation where) {
  recharge(held.size(), value.size(), where);
  held = std::move(value);
}

void TextStore::append(std::string& held, std::string_view piece, CodeLocation where) {
  recharge(held.size(), held.size() + piece.size(), where);
  held += piece;
}

void TextStore::clear(std::string& held) {
  release(held.size());
  held.clear();
}

}  // namespace kveltar

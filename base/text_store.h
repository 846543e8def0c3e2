// The one budget that every text the program holds is charged to.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/fatal_error.h"

namespace kveltar {

inline constexpr std::size_t TEXT_STORE_BYTES = 58'234;

// Each text costs its length rounded up to even plus 2 bytes of
// bookkeeping; an empty text costs nothing. When a text does not fit, the
// program ends with "Out of string space".
//   TextStore::cost(0) -> 0, cost(1) -> 4, cost(80) -> 82
class TextStore {
 public:
  static std::size_t cost(std::size_t length);

  // Charges a new text of the given length.
  void charge(std::size_t length, CodeLocation where);
  // Replaces a held text by value, charging the difference: hold("", "Acme") costs 6.
  void hold(std::string& held, std::string value, CodeLocation where);
  // Appends piece to a held text, charging its growth.
  void append(std::string& held, std::string_view piece, CodeLocation where);
  // Empties a held text, giving its room back.
  void clear(std::string& held);

  std::size_t used() const { return used_; }
  std::size_t free() const { return TEXT_STORE_BYTES - used_; }

 private:
  // Gives back the room of a text that is no longer held.
  void release(std::size_t length);
  // A held text changes length (grows, shrinks or is replaced).
  void recharge(std::size_t old_length, std::size_t new_length, CodeLocation where);

  std::size_t used_ = 0;
};

}  // namespace kveltar

// What the keyboard gives the console's readers: a key, a sequence that is no key, or a break.
#pragma once

#include <string>

namespace kveltar {

// A key (1 byte, or 0 and a scan code), the bytes of a control sequence
// that is no key the key table knows (taken as they are by the capture,
// ignored by line inputs), or a break.
struct KeyEvent {
  enum class Kind { NONE, KEY, UNKNOWN_SEQUENCE, BREAK } kind = Kind::NONE;
  std::string key;  // the key, or the sequence's bytes
};

}  // namespace kveltar

// The keyboard: the bytes a terminal sends, turned into PC key codes
// (one character, or 0 and the key's scan code).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kveltar {

// What the input bytes begin with.
struct DecodedKey {
  enum class Kind {
    KEY,                   // `key`, made of `length` bytes
    UNKNOWN_SEQUENCE,      // a control sequence of `length` bytes that no key of the table is
    ESCAPE_UNFINISHED,     // ESC and what may begin a sequence: its rest may be on its way
    CHARACTER_UNFINISHED,  // the first bytes of a UTF-8 character; its rest is still to come
    NONE,                  // no bytes
  } kind = Kind::NONE;
  std::string key;
  std::size_t length = 0;
};

// The first key of the input bytes. A terminal cannot tell Esc then x from
// Alt-x: both are ESC x. So ESC and a character that came with it are the
// Esc key, then that character ("\x1bE" is 27, then 69); only ESC with a
// whole sequence of the key table is Alt and that key ("\x1b\x1b[A" and
// "\x1b[1;3A" are Alt-Up, 0 and 152). A control sequence that is no key of
// the table is UNKNOWN_SEQUENCE. A byte that is no part of a UTF-8
// character, and a character that code page 437 lacks, is SCAN_NO_PC_CODE.
// With more_may_follow false (the escape time has passed) ESC is never
// unfinished: ESC alone, or with an unfinished sequence, is the Esc key. A
// UTF-8 character stays unfinished until its last byte, or a byte that
// cannot continue it, arrives.
DecodedKey decode_key(std::string_view bytes, bool more_may_follow);

}  // namespace kveltar

// Code page 437: the glyph of every byte, as the PC screen shows it; the
// printer's character set too (it prints 0x82 as é).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kveltar {

// The Unicode character of a code page 437 code (all 256 are glyphs: 17 is U+25C4).
char32_t cp437_char(std::uint8_t code);

// The UTF-8 bytes of that character.
std::string_view cp437_utf8(std::uint8_t code);

// The code 128..255 whose glyph is the given character, if there is one.
std::optional<std::uint8_t> cp437_upper_code_of(char32_t character);

}  // namespace kveltar

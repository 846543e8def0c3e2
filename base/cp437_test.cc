// Tests of the code page 437 table, checked whole against sources of its own: the C library's
// IBM437 converter for codes 128-255 and the UTF-8 forms, the Unicode chart's pictures for 0-31.
#include "base/cp437.h"

#include <iconv.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace kveltar {
namespace {

// The bytes converted by the C library's iconv from one encoding to another; empty when the
// conversion fails.
std::string converted(std::string_view bytes, const char* from, const char* to) {
  // iconv_open takes the target encoding first and the source second, the reverse of this
  // function's own parameter order.
  const iconv_t converter = iconv_open(to, from);
  // iconv_open reports failure as the value -1 cast to its handle type, for instance when the C
  // library has no converter for the pair. The empty result then makes single_character give
  // 0xFFFFFFFF, which matches no glyph.
  if (converter == reinterpret_cast<iconv_t>(-1)) return {};
  std::string in(bytes);
  // iconv does not grow the output buffer but fails when it is full, so the room is set
  // generously: one input byte gets 32 bytes, while a character needs 4 in UTF-32LE and at most 4
  // in UTF-8.
  std::string out(16 * bytes.size() + 16, '\0');
  char* in_at = in.data();
  char* out_at = out.data();
  std::size_t in_left = in.size();
  std::size_t out_left = out.size();
  // The call advances both pointers and lowers both counts, so afterwards in_left is the input not
  // consumed and out_left the room not used.
  const std::size_t result = iconv(converter, &in_at, &in_left, &out_at, &out_left);
  iconv_close(converter);
  if (result == static_cast<std::size_t>(-1) || in_left != 0) return {};
  // Cuts off the unused room: one IBM437 byte converted to UTF-32LE leaves 28 of 32 bytes over, so
  // 4 remain.
  out.resize(out.size() - out_left);
  return out;
}

// The one character a UTF-32LE string holds, or 0xFFFFFFFF when it holds not exactly one.
char32_t single_character(std::string_view utf32) {
  if (utf32.size() != 4) return 0xFFFFFFFF;
  char32_t character = 0;
  // The lowest byte comes first, so the loop starts at the last one: 02 23 00 00 gives 0x2302.
  // Without the cast to an unsigned byte, a char of 0x80 or more could be sign-extended and set
  // the higher bits.
  for (int i = 3; i >= 0; --i) character = character << 8 | static_cast<std::uint8_t>(utf32[i]);
  return character;
}

// The UTF-32LE form of one character.
std::string utf32_of(char32_t character) {
  std::string bytes;
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(character >> (8 * i) & 0xFF));
  return bytes;
}

TEST(CodePage437, UpperHalfIsTheCLibrarysIbm437) {
  // The counter is an int because a std::uint8_t would wrap from 255 to 0 and never reach 256.
  for (int code = 128; code < 256; ++code) {
    const std::string byte(1, static_cast<char>(code));
    const char32_t expected = single_character(converted(byte, "IBM437", "UTF-32LE"));
    EXPECT_EQ(cp437_char(static_cast<std::uint8_t>(code)), expected) << "code " << code;
    EXPECT_EQ(cp437_utf8(static_cast<std::uint8_t>(code)), converted(byte, "IBM437", "UTF-8"))
        << "code " << code;
    // An empty optional equals no code, so a failed lookup fails here. Getting each code back from
    // its own character also shows that no two upper codes share a glyph.
    EXPECT_EQ(cp437_upper_code_of(expected), code) << "code " << code;
  }
}

TEST(CodePage437, PrintableAsciiIsItselfAndDeleteIsTheHouse) {
  for (int code = 32; code < 127; ++code) {
    EXPECT_EQ(cp437_char(static_cast<std::uint8_t>(code)), static_cast<char32_t>(code));
    EXPECT_EQ(cp437_utf8(static_cast<std::uint8_t>(code)), std::string(1, static_cast<char>(code)));
    // The reverse lookup answers only with codes 128 to 255, so an ASCII character has none,
    // although cp437_char can produce it.
    EXPECT_EQ(cp437_upper_code_of(static_cast<char32_t>(code)), std::nullopt) << code;
  }
  EXPECT_EQ(cp437_char(127), U'\u2302');  // HOUSE
}

TEST(CodePage437, ControlCodesShowTheUnicodeChartsPictures) {
  // The PC's glyphs for 0-31 as the Unicode chart names them; 0 shows nothing.
  const struct {
    int code;
    char32_t character;
    const char* name;
  } pictures[] = {
      {0, U' ', "(blank)"},
      {1, U'\u263A', "WHITE SMILING FACE"},
      {2, U'\u263B', "BLACK SMILING FACE"},
      {3, U'\u2665', "BLACK HEART SUIT"},
      {4, U'\u2666', "BLACK DIAMOND SUIT"},
      {5, U'\u2663', "BLACK CLUB SUIT"},
      {6, U'\u2660', "BLACK SPADE SUIT"},
      {7, U'\u2022', "BULLET"},
      {8, U'\u25D8', "INVERSE BULLET"},
      {9, U'\u25CB', "WHITE CIRCLE"},
      {10, U'\u25D9', "INVERSE WHITE CIRCLE"},
      {11, U'\u2642', "MALE SIGN"},
      {12, U'\u2640', "FEMALE SIGN"},
      {13, U'\u266A', "EIGHTH NOTE"},
      {14, U'\u266B', "BEAMED EIGHTH NOTES"},
      {15, U'\u263C', "WHITE SUN WITH RAYS"},
      {16, U'\u25BA', "BLACK RIGHT-POINTING POINTER"},
      {17, U'\u25C4', "BLACK LEFT-POINTING POINTER"},
      {18, U'\u2195', "UP DOWN ARROW"},
      {19, U'\u203C', "DOUBLE EXCLAMATION MARK"},
      {20, U'\u00B6', "PILCROW SIGN"},
      {21, U'\u00A7', "SECTION SIGN"},
      {22, U'\u25AC', "BLACK RECTANGLE"},
      {23, U'\u21A8', "UP DOWN ARROW WITH BASE"},
      {24, U'\u2191', "UPWARDS ARROW"},
      {25, U'\u2193', "DOWNWARDS ARROW"},
      {26, U'\u2192', "RIGHTWARDS ARROW"},
      {27, U'\u2190', "LEFTWARDS ARROW"},
      {28, U'\u221F', "RIGHT ANGLE"},
      {29, U'\u2194', "LEFT RIGHT ARROW"},
      {30, U'\u25B2', "BLACK UP-POINTING TRIANGLE"},
      {31, U'\u25BC', "BLACK DOWN-POINTING TRIANGLE"},
  };
  // These expectations are written out because a character set converter treats codes 0 to 31 as
  // control characters, not as the pictures on the screen.
  for (const auto& picture : pictures) {
    EXPECT_EQ(cp437_char(static_cast<std::uint8_t>(picture.code)), picture.character)
        << "code " << picture.code << ": " << picture.name;
  }
}

TEST(CodePage437, EveryGlyphsUtf8IsTheCLibrarysUtf8OfItsCharacter) {
  for (int code = 0; code < 256; ++code) {
    const char32_t character = cp437_char(static_cast<std::uint8_t>(code));
    // The conversion starts from the character cp437_char gives, not from the code page byte, so
    // codes 0 to 31 and 127 are covered too. Code 0, for example, must give the UTF-8 form of a
    // space.
    EXPECT_EQ(cp437_utf8(static_cast<std::uint8_t>(code)),
              converted(utf32_of(character), "UTF-32LE", "UTF-8"))
        << "code " << code;
  }
}

}  // namespace
}  // namespace kveltar

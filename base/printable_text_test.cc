// Tests of the text made safe to show.
#include "base/printable_text.h"

#include <gtest/gtest.h>

namespace kveltar {
namespace {

TEST(PrintableText, KeepsPrintableAsciiAndMarksEveryOtherByte) {
  const struct {
    std::string_view text;
    std::size_t limit;
    std::string shown;
  } cases[] = {
      {"/usr/share/kveltar", 80, "/usr/share/kveltar"},
      {" ~", 80, " ~"},
      {std::string_view("a\0b", 3), 80, "a?b"},
      {"a\x1b[2J\x7f\r\n", 80, "a?[2J???"},
      {"caf\xc3\xa9", 80, "caf??"},
      {"abcdef", 3, "abc"},
      {"", 3, ""},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(printable_text(test.text, test.limit), test.shown) << test.text;
  }
}

}  // namespace
}  // namespace kveltar

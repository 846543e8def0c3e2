// The length of printer command sequences, by syntax, with text after each
// so that a sequence that runs on too far shows.
#include "emulator/printer_commands.h"

#include <gtest/gtest.h>

#include <string>

namespace kveltar::tools {
namespace {

TEST(PrinterCommands, LengthOfEachSyntax) {
  struct Case {
    std::string sequence;  // the whole command; "Text" follows it
    const char* what;
  };
  const Case cases[] = {
      {"\x1b" "E", "one command character"},
      {"\x1b@", "reset"},
      {"\x1b\x1b", "an escape escaped"},
      {"\x1b-1", "underline with its parameter byte"},
      {std::string("\x1bW\x00", 3), "a binary parameter byte"},
      {std::string("\x1b$\x10\x00", 4), "two parameter bytes"},
      {std::string("\x1b" "C\x00\x0b", 4), "page length in inches"},
      {"\x1b" "C\x42", "page length in lines"},
      {std::string("\x1b" "D\x08\x10\x00", 5), "tab stops up to the NUL"},
      {std::string("\x1bK\x03\x00" "abc", 7), "bit image with its three columns"},
      {std::string("\x1b*\x21\x02\x00" "abcdef", 11), "24-pin bit image, three bytes a column"},
      {std::string("\x1b(C\x02\x00\x10\x00", 7), "extended command with its data"},
      {"\x1b[1;31m", "control sequence"},
      {"\x1b[?25l", "private control sequence"},
      {"\x1b&l1O", "parameterised command"},
      {"\x1b&l1o2A", "combined parameterised command"},
      {"\x1b(s10H", "font pitch"},
      {"\x1b(8U", "symbol set without a group character"},
      {"\x1b%-12345X", "universal exit"},
      {"\x1b*b3Wxyz", "raster row with its data bytes"},
  };
  for (const Case& c : cases) {
    const std::string bytes = "ab" + c.sequence + "Text";
    EXPECT_EQ(command_length(bytes, 2), c.sequence.size()) << c.what;
  }
}

TEST(PrinterCommands, SequenceCutOffByTheEndSpansTheRest) {
  for (const std::string& bytes : {std::string("\x1b"), std::string("\x1b["), std::string("\x1b[12"),
                                  std::string("\x1bK\x09\x00" "ab", 6), std::string("\x1b&l1")}) {
    EXPECT_EQ(command_length(bytes, 0), bytes.size()) << bytes.size() << " bytes";
  }
}

}  // namespace
}  // namespace kveltar::tools

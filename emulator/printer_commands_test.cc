// The printer command sequences: their lengths in each syntax, with text
// after each so that a sequence that runs on too far shows, the commands
// each table obeys, and the values of PCL commands.
#include "emulator/printer_commands.h"

#include <gtest/gtest.h>

#include <string>

namespace kveltar::emulator {
namespace {

struct LengthCase {
  std::string sequence;  // the whole command; "Text" follows it
  std::uint64_t data;    // its data bytes, included at the end of sequence
  const char* what;
};

// Checks that each sequence is one command of its length and data, and that
// every shorter start of it is incomplete.
void expect_lengths(CommandScan (*scan)(std::string_view), const std::vector<LengthCase>& cases) {
  for (const LengthCase& c : cases) {
    const std::string bytes = c.sequence + "Text";
    const std::size_t header = c.sequence.size() - c.data;
    EXPECT_EQ(scan(bytes), (CommandScan{true, header, c.data})) << c.what;
    for (std::size_t cut = 1; cut < header; ++cut) {
      EXPECT_FALSE(scan(bytes.substr(0, cut)).complete) << c.what << " cut at " << cut;
    }
  }
}

TEST(PrinterCommands, EscpLengths) {
  expect_lengths(
      scan_escp,
      {
          {"\x1b"
           "E",
           0, "emphasized"},
          {"\x1b@", 0, "reset"},
          {"\x1b-1", 0, "underline with its parameter byte"},
          {std::string("\x1bW\x00", 3), 0, "a binary parameter byte"},
          {"\x1b"
           "3\x18",
           0, "line spacing n/216"},
          {"\x1b"
           "A\x0c",
           0, "line spacing n/72"},
          {"\x1bx1", 0, "letter quality"},
          {"\x1b\x0f", 0, "condensed"},
          {std::string("\x1b$\x10\x00", 4), 0, "two parameter bytes, skipped"},
          {std::string("\x1b"
                       "C\x00\x0b",
                       4),
           0, "form length in inches"},
          {"\x1b"
           "C\x42",
           0, "form length in lines"},
          {std::string("\x1b"
                       "D\x08\x10\x00",
                       5),
           0, "tab stops up to the NUL"},
          {std::string("\x1bK\x03\x00"
                       "abc",
                       7),
           3, "bit image with its three columns"},
          {std::string("\x1b*\x21\x02\x00"
                       "abcdef",
                       11),
           6, "24-pin bit image, three bytes a column"},
          {std::string("\x1b(C\x02\x00\x10\x00", 7), 2, "extended command with its data"},
      });
}

TEST(PrinterCommands, PclLengths) {
  expect_lengths(scan_pcl, {
                               {"\x1b"
                                "E",
                                0, "reset"},
                               {"\x1b&l1O", 0, "orientation"},
                               {"\x1b&l1o2A", 0, "combined parameterised command"},
                               {"\x1b(s16.67H", 0, "pitch with a fraction"},
                               {"\x1b(8U", 0, "symbol set without a group character"},
                               {"\x1b%-12345X", 0, "universal exit"},
                               {"\x1b*b3Wxyz", 3, "raster row with its data bytes"},
                               {"\x1b&p2Xab", 2, "transparent print data"},
                               {"\x1b)s5W01234", 5, "font header"},
                           });
}

TEST(PrinterCommands, LinePrinterKnowsBothSyntaxesAndControlSequences) {
  expect_lengths(scan_any, {
                               {"\x1b[1;31m", 0, "control sequence"},
                               {"\x1b[?25l", 0, "private control sequence"},
                               {"\x1b&l1O", 0, "PCL"},
                               {"\x1b*b3Wxyz", 3, "PCL data"},
                               {std::string("\x1bK\x03\x00"
                                            "abc",
                                            7),
                                3, "ESC/P bit image"},
                               {"\x1b-1", 0, "ESC/P parameter"},
                           });
}

TEST(PrinterCommands, MalformedCommandsEndWithoutEatingText) {
  // A PCL value closed by a control code ends before it; an Esc alone
  // starts nothing; a huge bit image count is data, not a header.
  EXPECT_EQ(scan_pcl("\x1b&l1\rX"), (CommandScan{true, 4, 0}));
  EXPECT_EQ(scan_pcl("\x1b\x1b"
                     "E"),
            (CommandScan{true, 1, 0}));
  EXPECT_EQ(scan_escp("\x1bK\xff\xffxy"), (CommandScan{true, 4, 65535}));
  EXPECT_EQ(scan_pcl("\x1b*b999999999999Wx"), (CommandScan{true, 16, 1'000'000'000}));
  const std::string runaway = "\x1b&l" + std::string(200, '1');
  EXPECT_EQ(scan_pcl(runaway), (CommandScan{true, LONGEST_COMMAND, 0}));
}

// What each ESC/P command does and how many parameter bytes it takes.
TEST(PrinterCommands, EscpTable) {
  struct Case {
    char code;
    std::size_t parameters;
    EscpAction action;
  };
  const Case cases[] = {
      {'E', 0, EscpAction::EMPHASIZED_ON},
      {'F', 0, EscpAction::EMPHASIZED_OFF},
      {'G', 0, EscpAction::DOUBLE_STRIKE_ON},
      {'H', 0, EscpAction::DOUBLE_STRIKE_OFF},
      {'-', 1, EscpAction::UNDERLINE},
      {'4', 0, EscpAction::ITALIC_ON},
      {'5', 0, EscpAction::ITALIC_OFF},
      {'!', 1, EscpAction::MASTER_SELECT},
      {'p', 1, EscpAction::PROPORTIONAL},
      {'P', 0, EscpAction::PITCH_10},
      {'M', 0, EscpAction::PITCH_12},
      {'g', 0, EscpAction::PITCH_15},
      {'\x0f', 0, EscpAction::CONDENSED_ON},
      {'\x0e', 0, EscpAction::DOUBLE_WIDTH_LINE},
      {'W', 1, EscpAction::DOUBLE_WIDTH},
      {'0', 0, EscpAction::SPACING_8TH},
      {'1', 0, EscpAction::SPACING_7_72NDS},
      {'2', 0, EscpAction::SPACING_6TH},
      {'3', 1, EscpAction::SPACING_216THS},
      {'A', 1, EscpAction::SPACING_72NDS},
      {'+', 1, EscpAction::SPACING_360THS},
      {'x', 1, EscpAction::LETTER_QUALITY},
      {'s', 1, EscpAction::HALF_SPEED},
      {'U', 1, EscpAction::UNIDIRECTIONAL},
      {'@', 0, EscpAction::RESET},
      {'C', 1, EscpAction::FORM_LENGTH},
      {'\x19', 1, EscpAction::SKIP},  // Esc EM n, the paper source
      {'$', 2, EscpAction::SKIP},
      {'&', 3, EscpAction::SKIP},
  };
  for (const Case& c : cases) {
    const EscpCommand* found = find_escp_command(c.code);
    ASSERT_NE(found, nullptr) << c.code;
    EXPECT_EQ(found->parameters, c.parameters) << c.code;
    EXPECT_EQ(found->action, c.action) << c.code;
  }
  EXPECT_EQ(find_escp_command('~'), nullptr);
  EXPECT_EQ(find_escp_control_code('\x0f')->action, EscpAction::CONDENSED_ON);
  EXPECT_EQ(find_escp_control_code('\x12')->action, EscpAction::CONDENSED_OFF);
  EXPECT_EQ(find_escp_control_code('\x0e')->action, EscpAction::DOUBLE_WIDTH_LINE);
  EXPECT_EQ(find_escp_control_code('\x14')->action, EscpAction::DOUBLE_WIDTH_OFF);
  EXPECT_EQ(find_escp_control_code('\x0d'), nullptr);
}

// What each PCL command does, read from its bytes with its value.
TEST(PrinterCommands, PclTable) {
  struct Case {
    std::string command;
    std::vector<PclValue> values;
  };
  const Case cases[] = {
      {"\x1b"
       "E",
       {{0, 'E', 0, 0, PclAction::RESET}}},
      {"\x1b&l1O", {{'&', 'l', 'O', 1, PclAction::ORIENTATION}}},
      {"\x1b(s16.67H", {{'(', 's', 'H', 16.67, PclAction::PITCH}}},
      {"\x1b&k2S", {{'&', 'k', 'S', 2, PclAction::PITCH_MODE}}},
      {"\x1b(s3B", {{'(', 's', 'B', 3, PclAction::STROKE_WEIGHT}}},
      {"\x1b(s-3B", {{'(', 's', 'B', -3, PclAction::STROKE_WEIGHT}}},
      {"\x1b&l8D", {{'&', 'l', 'D', 8, PclAction::LINES_PER_INCH}}},
      {"\x1b&l5E", {{'&', 'l', 'E', 5, PclAction::TOP_MARGIN}}},
      {"\x1b&l50F", {{'&', 'l', 'F', 50, PclAction::TEXT_LENGTH}}},
      {"\x1b&s0C", {{'&', 's', 'C', 0, PclAction::LINE_WRAP}}},
      {"\x1b&l1o8d5E",
       {{'&', 'l', 'O', 1, PclAction::ORIENTATION},
        {'&', 'l', 'D', 8, PclAction::LINES_PER_INCH},
        {'&', 'l', 'E', 5, PclAction::TOP_MARGIN}}},
      {"\x1b&l26A", {{'&', 'l', 'A', 26, PclAction::PAGE_SIZE}}},
      {"\x1b&l3X", {{'&', 'l', 'X', 3, PclAction::COPIES}}},
      {"\x1b&l0H", {{'&', 'l', 'H', 0, PclAction::PAPER_SOURCE}}},
      {"\x1b&l4.5C", {{'&', 'l', 'C', 4.5, PclAction::VMI}}},
      {"\x1b&k2G", {{'&', 'k', 'G', 2, PclAction::LINE_TERMINATION}}},
      {"\x1b&l1L", {{'&', 'l', 'L', 1, PclAction::SKIP}}},
      {"\x1b"
       "9",
       {{0, '9', 0, 0, PclAction::SKIP}}},
  };
  for (const Case& c : cases) EXPECT_EQ(pcl_values(c.command), c.values) << c.command.substr(1);
}

}  // namespace
}  // namespace kveltar::emulator

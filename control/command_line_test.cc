// Tests of the command line: the usage, the version, every other argument refused.
#include "control/command_line.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "base/program_end.h"

namespace kveltar {
namespace {

const std::string_view FOLDER = "/usr/share/kveltar";

TEST(CommandLine, NoArgumentRunsTheMeasurement) {
  EXPECT_EQ(reply_to_command_line({}, FOLDER), std::nullopt);
}

TEST(CommandLine, HelpSaysWhatItDoesThePrinterFormsTheLettersAndTheManual) {
  const auto reply = reply_to_command_line({"--help"}, FOLDER);
  ASSERT_TRUE(reply.has_value());
  EXPECT_FALSE(reply->to_error);
  EXPECT_EQ(reply->status, EXIT_NORMAL);
  EXPECT_TRUE(reply->text.starts_with("Usage: kveltar [--help | --version]\n")) << reply->text;
  for (const char* said :
       {"how fast a printer really prints", "LPT1", "/dev/lp0", "/dev/usb/lp0", "/dev/ttyS0",
        "tcp://HOST[:PORT]", "socket://HOST[:PORT]", "ipp://HOST[:PORT]/PATH",
        "ipps://HOST[:PORT]/PATH", "cups:NAME", "KVELTARN.ASC", "KVELTARW.ASC",
        "current\ndirectory, then in /usr/share/kveltar.", "man kveltar"}) {
    EXPECT_NE(reply->text.find(said), std::string::npos) << said << " in\n" << reply->text;
  }
  std::istringstream lines(reply->text);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 79u) << line;
  EXPECT_TRUE(reply->text.ends_with("\n"));
}

// A folder the program cannot tell, or one with bytes a terminal would obey.
TEST(CommandLine, HelpNamesTheDataFolderInPrintableBytes) {
  EXPECT_NE(reply_to_command_line({"--help"}, "")->text.find("then in the installed share folder."),
            std::string::npos);
  EXPECT_NE(reply_to_command_line({"--help"}, "/opt/\x1b]0;x\a")->text.find("then in /opt/?]0;x?."),
            std::string::npos);
}

// The version's number is the project's (the installed test holds it to the package's).
TEST(CommandLine, VersionIsOneLineWithTheNumber) {
  const auto reply = reply_to_command_line({"--version"}, FOLDER);
  ASSERT_TRUE(reply.has_value());
  EXPECT_TRUE(std::regex_match(reply->text, std::regex("kveltar [0-9]+\\.[0-9]+\\.[0-9]+\n")))
      << reply->text;
  EXPECT_FALSE(reply->to_error);
  EXPECT_EQ(reply->status, EXIT_NORMAL);
}

// Every other argument, or more than one, is refused in one line on
// standard error, naming the first argument the program does not take.
TEST(CommandLine, AnyOtherArgumentIsRefused) {
  const struct {
    std::vector<std::string_view> arguments;
    std::string named;
  } cases[] = {
      {{"foo"}, "foo"},
      {{"-h"}, "-h"},
      {{"--he"}, "--he"},
      {{"--help=all"}, "--help=all"},
      {{"--"}, "--"},
      {{""}, ""},
      {{"--help", "--version"}, "--version"},
      {{"--version", "x"}, "x"},
      {{"x", "--help"}, "x"},
      {{"\x1b[2J\r\n"}, "?[2J??"},
      {{std::string_view("a\0b", 3)}, "a?b"},
  };
  for (const auto& test : cases) {
    const auto reply = reply_to_command_line(test.arguments, FOLDER);
    ASSERT_TRUE(reply.has_value()) << test.named;
    EXPECT_TRUE(reply->to_error) << test.named;
    EXPECT_EQ(reply->status, EXIT_USAGE) << test.named;
    EXPECT_EQ(reply->text,
              "kveltar: unknown argument \"" + test.named + "\"; try kveltar --help\n");
  }
  // A long argument is cut, so that the line stays one row.
  const std::string long_argument(300, 'a');
  const auto reply = reply_to_command_line({long_argument}, FOLDER);
  EXPECT_EQ(reply->text,
            "kveltar: unknown argument \"" + std::string(30, 'a') + "\"; try kveltar --help\n");
  EXPECT_LE(reply->text.size(), 80u) << reply->text;
}

}  // namespace
}  // namespace kveltar

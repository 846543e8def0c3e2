// The command line in a real terminal: --help and --version answered, any
// other argument refused, each before the terminal is touched (so even
// without a usable terminal).
#include <gtest/gtest.h>

#include <sstream>

#include "tests/e2e/harness.h"

namespace e2e {
namespace {

// The lines of a text.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// The number of the first row holding the text, or 0.
int row_with(const Snapshot& shot, const std::string& text) {
  for (int row = 1; row <= 25; ++row) {
    if (shot.row(row).find(text) != std::string::npos) return row;
  }
  return 0;
}

// Types one command line into a shell in an 80x25 pane: kveltar with the
// words given (arguments, redirections, as the shell reads them) after the
// variables given, with the terminal's modes recorded before and after and
// the exit status written where wait_for_exit finds it.
void run_in_shell(Terminal& terminal, const ScratchDir& dir, const std::string& variables,
                  const std::string& words) {
  terminal.start_shell(dir, {});
  ASSERT_TRUE(terminal.wait_until([](const Snapshot& s) { return s.row(1) == "$"; }))
      << terminal.snapshot().dump();
  terminal.type("stty -g > modes.before; " + variables + " " + shell_quote(KVELTAR_BINARY) + " " +
                words + "; echo $? > status.tmp; stty -g > modes.after; mv status.tmp status");
  terminal.press({"Enter"});
}

TEST(CommandLine, HelpIsShownOnTheTerminalAsItIs) {
  ScratchDir dir;
  Terminal terminal;
  run_in_shell(terminal, dir, "", "--help");
  EXPECT_EQ(terminal.wait_for_exit(), EXIT_NORMAL) << terminal.snapshot().dump();
  const Snapshot shot = terminal.snapshot();
  const int usage = row_with(shot, "Usage: kveltar [--help | --version]");
  ASSERT_GT(usage, 0) << shot.dump();
  EXPECT_TRUE(shot.row(usage + 1).starts_with("Measures how fast a printer really prints:"))
      << shot.dump();
  EXPECT_GT(row_with(shot, "The manual page tells the rest: man kveltar"), usage) << shot.dump();
  EXPECT_EQ(terminal.modes_after(), terminal.modes_before());
  EXPECT_TRUE(shot.cursor_visible);
}

// Answered where the program could not draw (TERM=dumb, a locale that is not
// UTF-8): the output is the text alone, the version's number the project's.
TEST(CommandLine, HelpAndVersionNeedNoUsableTerminal) {
  ScratchDir dir;
  Terminal terminal;
  run_in_shell(terminal, dir, "TERM=dumb LC_ALL=C",
               "--version > version.txt && TERM=dumb LC_ALL=C " + shell_quote(KVELTAR_BINARY) +
                   " --help > help.txt 2> errors.txt");
  EXPECT_EQ(terminal.wait_for_exit(), EXIT_NORMAL) << terminal.snapshot().dump();
  EXPECT_EQ(dir.read("version.txt"), "kveltar " KVELTAR_VERSION "\n");
  const std::vector<std::string> help = lines_of(dir.read("help.txt"));
  ASSERT_FALSE(help.empty());
  EXPECT_EQ(help[0], "Usage: kveltar [--help | --version]");
  for (const std::string& line : help) EXPECT_LE(line.size(), 79u) << line;
  EXPECT_EQ(dir.read("errors.txt"), "");
  EXPECT_EQ(terminal.modes_after(), terminal.modes_before());
}

// Refused in one line on standard error with status 2, nothing on standard
// output, the terminal untouched; no letter is looked for, no dialogue drawn.
TEST(CommandLine, OtherArgumentsAreRefusedBeforeTheTerminalIsTouched) {
  const struct {
    const char* arguments;  // as the shell is given them
    const char* named;
  } cases[] = {
      {"foo", "foo"},
      {"-h", "-h"},
      {"--help --version", "--version"},
      {"\"$(printf 'a\\033[2Jb')\"", "a?[2Jb"},
  };
  for (const auto& test : cases) {
    ScratchDir dir;
    Terminal terminal;
    run_in_shell(terminal, dir, "", std::string(test.arguments) + " > out.txt 2> errors.txt");
    EXPECT_EQ(terminal.wait_for_exit(), kveltar::EXIT_USAGE) << test.arguments << "\n"
                                                             << terminal.snapshot().dump();
    EXPECT_EQ(dir.read("errors.txt"), std::string("kveltar: unknown argument \"") + test.named +
                                          "\"; try kveltar --help\n");
    EXPECT_EQ(dir.read("out.txt"), "");
    EXPECT_EQ(row_with(terminal.snapshot(), "Select printer"), 0) << test.arguments;
    EXPECT_EQ(terminal.modes_after(), terminal.modes_before()) << test.arguments;
  }
}

TEST(CommandLineWithoutTerminal, VersionIsAnsweredWithoutAControllingTerminal) {
  kveltar::ChildProcess::Options options;
  options.errors = kveltar::ChildProcess::Stream::PIPE;
  options.new_session = true;
  kveltar::ChildProcess program({KVELTAR_BINARY, "--version"}, options);
  const std::optional<int> status = program.wait_for(10s);
  ASSERT_TRUE(status.has_value()) << "kveltar --version did not end within 10 s";
  EXPECT_EQ(kveltar::shell_status(*status), EXIT_NORMAL);
  EXPECT_EQ(program.read_output(), "kveltar " KVELTAR_VERSION "\n");
  EXPECT_EQ(program.read_errors(), "");
}

}  // namespace
}  // namespace e2e

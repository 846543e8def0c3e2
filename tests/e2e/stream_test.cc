// Standard input or output redirected, and no usable terminal at all.
#include <gtest/gtest.h>

#include "tests/e2e/harness.h"

namespace e2e {
namespace {

using StreamTest = ProgramTest;

constexpr char MENU_PROMPT[] = "Select printer speed test data file: ";
// Only KVELTARN.ASC is there: the answer "2" ends with "File not found".
const std::string FILE_NOT_FOUND_ROW = fatal_message_row("File not found", "2000:0001");

// Waits for the end without any key pressed (no exit prompt is asked) and
// checks the terminal; the screen as the program left it.
Snapshot expect_end_without_prompt(Terminal& terminal, int status) {
  EXPECT_EQ(terminal.wait_for_exit(), status) << terminal.snapshot().dump();
  const Snapshot shot = terminal.snapshot();
  EXPECT_FALSE(terminal.wait_for_text(EXIT_PROMPT, 0ms)) << shot.dump();
  expect_terminal_given_back(terminal);
  return shot;
}

TEST_F(StreamTest, RedirectedOutputGetsTheFatalMessageAndNoPromptIsAsked) {
  start("unused", {}, long_test_text(), "> out.txt");
  terminal_.type("2\r");
  const Snapshot shot = expect_end_without_prompt(terminal_, EXIT_FATAL);
  const std::string out = dir_.read("out.txt");
  EXPECT_TRUE(out.starts_with("\r\n" + FILE_NOT_FOUND_ROW + "\r\n\r\nKVELTARW.ASC is neither in "))
      << out;
  EXPECT_TRUE(out.ends_with("/share/kveltar\r\n")) << out;
  // The dialogue ran on the terminal; the message is not there.
  EXPECT_EQ(shot.row(8), std::string(MENU_PROMPT) + "2") << shot.dump();
  for (int row = 9; row <= 24; ++row) EXPECT_EQ(shot.row(row), "") << shot.dump();
}

TEST_F(StreamTest, RedirectedOutputGetsTheBreakNotice) {
  start("unused", {}, long_test_text(), "> out.txt");
  answer("1", "make and model: ");
  terminal_.type("Acme\x03");
  const Snapshot shot = expect_end_without_prompt(terminal_, EXIT_BREAK);
  EXPECT_EQ(dir_.read("out.txt"), "*Break*");
  EXPECT_EQ(shot.row(12), "Please specify printer make and model: Acme") << shot.dump();
}

TEST_F(StreamTest, RedirectedInputKeepsTheDialogueOnTheTerminalWithoutAPrompt) {
  start("unused", {}, long_test_text(), "< /dev/null");
  terminal_.type("2\r");
  const Snapshot shot = expect_end_without_prompt(terminal_, EXIT_FATAL);
  EXPECT_EQ(shot.row(8), std::string(MENU_PROMPT) + "2") << shot.dump();
  EXPECT_EQ(shot.row(11), FILE_NOT_FOUND_ROW);
  EXPECT_EQ(shot.row(12), "");
  EXPECT_TRUE(shot.row(13).starts_with("KVELTARW.ASC is neither in ")) << shot.dump();
}

TEST_F(StreamTest, DumbTerminalIsRefusedAtOnce) {
  dir_.write("KVELTARN.ASC", long_test_text());
  terminal_.start_program(dir_, {{"TERM", "dumb"}, {"LPT1", "unused"}}, "2> err.txt");
  EXPECT_EQ(terminal_.wait_for_exit(), EXIT_NO_TERMINAL);
  EXPECT_EQ(dir_.read("err.txt"),
            "kveltar: the terminal cannot show the screen: TERM is unset or \"dumb\"\n");
  EXPECT_EQ(terminal_.modes_after(), terminal_.modes_before());
  EXPECT_EQ(terminal_.snapshot().row(1), "");  // nothing drawn
}

// A locale that is not UTF-8: the screen and the keys are UTF-8, so the
// program says at once what it needs, before it draws anything.
TEST_F(StreamTest, LocaleThatIsNotUtf8IsRefusedAtOnce) {
  const struct {
    std::map<std::string, std::string> env;
    const char* character_set;  // as the message names it
  } cases[] = {
      {{{"LANG", "C"}}, "ANSI_X3.4-1968"},
      {{{"LC_ALL", "C"}, {"LANG", "C.UTF-8"}}, "ANSI_X3.4-1968"},
      // Not a locale of this system: its name gives the set, bytes and all.
      {{{"LANG", "xx_YY.\x1b]0;owned\a"}}, "?]0;owned?"},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    Terminal terminal;
    dir.write("KVELTARN.ASC", long_test_text());
    std::map<std::string, std::string> env = c.env;
    env["LPT1"] = "unused";
    terminal.start_program(dir, env, "2> err.txt");
    EXPECT_EQ(terminal.wait_for_exit(), EXIT_NO_TERMINAL) << c.character_set;
    EXPECT_EQ(dir.read("err.txt"), std::string("kveltar: needs a UTF-8 locale, not ") +
                                       c.character_set + ": try LANG=C.UTF-8\n");
    EXPECT_LE(dir.read("err.txt").size(), 81u) << "one row of 80 columns and its line end";
    EXPECT_EQ(terminal.modes_after(), terminal.modes_before());
    EXPECT_EQ(terminal.snapshot().row(1), "") << "nothing drawn";
  }
}

// A UTF-8 locale the system lacks, named so: the program runs.
TEST_F(StreamTest, Utf8LocaleNamedButNotInstalledIsTakenAtItsWord) {
  start("unused", {{"LANG", "xx_YY.UTF-8"}});
  terminal_.type("\x03");
  ASSERT_TRUE(terminal_.wait_for_text(EXIT_PROMPT)) << terminal_.snapshot().dump();
  EXPECT_EQ(terminal_.answer_exit_prompt(), EXIT_BREAK);
}

TEST(NoTerminal, IsSaidOnStandardErrorAndEndsAtOnce) {
  ScratchDir dir;
  dir.write("KVELTARN.ASC", long_test_text());
  const DetachedRun run = run_detached(dir.path(), {{"TERM", "xterm"}, {"LPT1", "unused"}}, 5s);
  EXPECT_EQ(run.status, EXIT_NO_TERMINAL);
  EXPECT_TRUE(run.errors.starts_with("kveltar: no terminal: ")) << run.errors;
  EXPECT_EQ(run.errors.find('\n'), run.errors.size() - 1) << "one line: " << run.errors;
  EXPECT_EQ(run.output, "");
}

}  // namespace
}  // namespace e2e

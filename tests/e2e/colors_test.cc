// The screen's colours on terminals with 256 and with 8 colours, in the
// sequences of each terminal's terminfo entry (Debian's entries), read from
// the bytes the program sends and from what the pane shows.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "console/colors.h"
#include "tests/e2e/harness.h"

namespace e2e {
namespace {

// The colours of one terminal: the sequences for the screen's 15 on 1, the
// headings' 14 on 1 and the title bar's 15 on 4, and what the pane then
// shows as the title bar's foreground (8 colours: white, made bold).
struct TerminalColors {
  const char* term;
  const char* screen;
  const char* heading;
  const char* title_bar;
  int title_foreground;
  bool bright_as_bold;
};

void PrintTo(const TerminalColors& colors, std::ostream* out) { *out << colors.term; }

// The bytes in the file once they hold the text (the recording lags behind
// the pane a little), or all of them after the time-out.
std::string read_until_it_holds(const std::filesystem::path& file, const std::string& text) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  for (;;) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (bytes.str().find(text) != std::string::npos || std::chrono::steady_clock::now() > deadline)
      return bytes.str();
    std::this_thread::sleep_for(20ms);
  }
}

// Every SGR parameter list in the bytes.
std::vector<std::string> sgr_parameter_lists(const std::string& bytes) {
  static const std::regex sgr("\x1b\\[([0-9;:]*)m");
  std::vector<std::string> lists;
  for (auto it = std::sregex_iterator(bytes.begin(), bytes.end(), sgr);
       it != std::sregex_iterator(); ++it) {
    lists.push_back((*it)[1]);
  }
  return lists;
}

// True when a parameter list asks for a bright colour (SGR 90-97, 100-107)
// or for an indexed or direct one (38, 48).
bool asks_beyond_eight_colours(const std::string& parameters) {
  std::stringstream list(parameters);
  std::string value;
  while (std::getline(list, value, ';')) {
    const int n = value.empty() ? 0 : std::atoi(value.c_str());
    if ((n >= 90 && n <= 97) || (n >= 100 && n <= 107) || n == 38 || n == 48) return true;
  }
  return false;
}

class Colors : public ProgramTest, public ::testing::WithParamInterface<TerminalColors> {};

// The whole screen is sent anew after a resize: every colour of the menu
// screen is in the recording.
TEST_P(Colors, TheScreenIsDrawnInTheEntrysColours) {
  const TerminalColors& expected = GetParam();
  start("unused", {{"TERM", expected.term}});
  const std::filesystem::path sent = dir_.path() / "sent.bytes";
  terminal_.record_output(sent);
  terminal_.resize(80, 26);
  const std::string bytes =
      read_until_it_holds(sent, std::string(expected.title_bar) + "Trelvantine");
  EXPECT_NE(bytes.find(std::string(expected.title_bar) + "Trelvantine"), std::string::npos)
      << "the title bar";
  EXPECT_NE(bytes.find(std::string(expected.heading) + "Select"), std::string::npos)
      << "the menu's prompt";
  EXPECT_NE(bytes.find(expected.screen), std::string::npos) << "the screen's blanks";
  if (expected.bright_as_bold) {
    for (const std::string& parameters : sgr_parameter_lists(bytes))
      EXPECT_FALSE(asks_beyond_eight_colours(parameters)) << "SGR " << parameters;
  }

  const Snapshot shot = terminal_.snapshot();
  EXPECT_TRUE(shot.row(25).starts_with("Trelvantine")) << shot.dump();
  EXPECT_EQ(shot.color(25, 1), (CellColors{expected.title_foreground, kveltar::RED, false}))
      << shot.dump();
  EXPECT_EQ(shot.color(1, 80).background, kveltar::BLUE) << shot.dump();
  terminal_.type("\x03");
  ASSERT_TRUE(terminal_.wait_for_text(EXIT_PROMPT)) << terminal_.snapshot().dump();
  EXPECT_EQ(terminal_.answer_exit_prompt(), EXIT_BREAK);
  expect_terminal_given_back(terminal_);
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, Colors,
    ::testing::Values(
        // 256 colours: the bright colours are the entry's SGR 90-97, the bytes as always.
        TerminalColors{"tmux-256color", "\x1b[0;97;44m", "\x1b[0;93;44m", "\x1b[0;97;41m",
                       kveltar::BRIGHT_WHITE, false},
        TerminalColors{"xterm-256color", "\x1b[0;97;44m", "\x1b[0;93;44m", "\x1b[0;97;41m",
                       kveltar::BRIGHT_WHITE, false},
        // 8 colours (colors#8): a bright colour is bold and its base colour.
        TerminalColors{"xterm", "\x1b[0;1;37;44m", "\x1b[0;1;33;44m", "\x1b[0;1;37;41m",
                       kveltar::WHITE, true},
        TerminalColors{"screen", "\x1b[0;1;37;44m", "\x1b[0;1;33;44m", "\x1b[0;1;37;41m",
                       kveltar::WHITE, true}),
    [](const ::testing::TestParamInfo<TerminalColors>& info) {
      std::string name = info.param.term;
      std::erase(name, '-');
      return name;
    });

}  // namespace
}  // namespace e2e

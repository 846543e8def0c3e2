// The operator's key line against the terminal's server: closing it while
// the pane prints must leave the server and its pane running.
#include <gtest/gtest.h>

#include "tests/e2e/harness.h"

namespace e2e {
namespace {

// Without no-output the server ended within some 10 to 220 closes here.
constexpr int KEY_LINES = 300;

TEST(KeyLine, ClosingWhileThePanePrintsLeavesTheServerRunning) {
  Terminal terminal;
  terminal.start_command("while :; do cat " +
                         shell_quote(std::string(KVELTAR_DATA_DIR) + "/KVELTARN.ASC") + "; done");
  for (int i = 0; i < KEY_LINES; ++i) {
    const std::unique_ptr<KeyLine> keys = terminal.key_line();
    keys->press("x");
  }
  // A dead server fails the tmux command the title is asked with.
  EXPECT_FALSE(terminal.title().empty());
}

}  // namespace
}  // namespace e2e

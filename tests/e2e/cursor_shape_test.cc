// The cursor shape on the Linux text console (TERM=linux), which ignores the
// DEC form CSI n SP q: the console's own CSI ? n c, and its default given
// back at the end. Read from the bytes the program sends.
#include <gtest/gtest.h>

#include "tests/e2e/harness.h"

namespace e2e {
namespace {

using CursorShape = ProgramTest;

TEST_F(CursorShape, LinuxConsoleGetsItsOwnFormAndItsDefaultBack) {
  start("unused", {{"TERM", "linux"}});
  const std::filesystem::path sent = dir_.path() / "sent.bytes";
  terminal_.record_output(sent);
  answer("1", "make and model: ");
  terminal_.type("Acme");
  terminal_.press({"IC"});  // insert mode: the block cursor
  terminal_.type("!");
  ASSERT_TRUE(terminal_.wait_for_text("make and model: Acme!"));
  terminal_.type("\x03");
  ASSERT_TRUE(terminal_.wait_for_text(EXIT_PROMPT));
  EXPECT_EQ(terminal_.answer_exit_prompt(), EXIT_BREAK);
  // The recording lags behind the pane a little.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  std::string bytes = dir_.read(sent.filename().string());
  while (!bytes.ends_with("\x1b[?0c\x1b[?25h") && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
    bytes = dir_.read(sent.filename().string());
  }
  EXPECT_TRUE(bytes.ends_with("\x1b[?0c\x1b[?25h")) << "the default shape back at the end";
  EXPECT_NE(bytes.find("\x1b[?2c\x1b[?25h"), std::string::npos) << "the underline of overwrite mode";
  EXPECT_NE(bytes.find("\x1b[?6c\x1b[?25h"), std::string::npos) << "the block of insert mode";
  for (const char* dec_form : {"\x1b[0 q", "\x1b[2 q", "\x1b[4 q"}) {
    EXPECT_EQ(bytes.find(dec_form), std::string::npos) << "no DEC form";
  }
  expect_terminal_given_back(terminal_);
}

}  // namespace
}  // namespace e2e

// The end-to-end tests' dialogue: test texts, the steps to a screen, the one-run fixture.
#include "tests/e2e/dialogue.h"

#include <thread>

namespace e2e {

namespace fs = std::filesystem;

std::string long_test_text() {
  std::string bytes;
  for (int line = 0; line < 250; ++line) {
    bytes += std::string(100, static_cast<char>('a' + line % 26)) + "\r\n";
  }
  return bytes;
}

std::string normal_letter() { return read_file(fs::path(KVELTAR_DATA_DIR) / "KVELTARN.ASC"); }

std::string fatal_message_row(const std::string& message, const std::string& location) {
  return message + " in module KVELTAR  at address " + location;
}

std::vector<std::string> failure_rows(const std::string& message, const std::string& location) {
  return {"", fatal_message_row(message, location), "", EXIT_PROMPT};
}

std::vector<std::string> failure_rows(const std::string& message, const std::string& location,
                                      const std::string& row) {
  return {"", fatal_message_row(message, location), "", row, "", EXIT_PROMPT};
}

void ProgramTest::start(const std::string& lpt1, std::map<std::string, std::string> env,
                        const std::string& test_text, const std::string& redirections) {
  dir_.write("KVELTARN.ASC", test_text);
  env["LPT1"] = lpt1;
  terminal_.start_program(dir_, env, redirections);
  ASSERT_TRUE(terminal_.wait_for_text("Select printer speed test data file: "))
      << terminal_.snapshot().dump();
}

void answer(Terminal& terminal, const std::string& text, const std::string& next_prompt) {
  if (!text.empty()) terminal.type(text);
  terminal.press({"Enter"});
  ASSERT_TRUE(terminal.wait_for_text(next_prompt)) << terminal.snapshot().dump();
}

void reach_capture(Terminal& terminal, const std::string& laser) {
  answer(terminal, "1", "make and model: ");
  answer(terminal, "Model", "Is this a Laser Printer? (Y/N) ");
  answer(terminal, laser, "Press [Ins] key for ASCII 0.");
}

void reach_start_prompt(Terminal& terminal, const std::string& laser) {
  reach_capture(terminal, laser);
  terminal.press({"End"});
  ASSERT_TRUE(terminal.wait_for_text(START_PROMPT_END)) << terminal.snapshot().dump();
}

void start_run(Terminal& terminal) {
  terminal.press({"Enter"});
  ASSERT_TRUE(terminal.wait_for_text(STOP_REMINDER)) << terminal.snapshot().dump();
}

Snapshot wait_for_report(Terminal& terminal) {
  EXPECT_TRUE(terminal.wait_for_text(REPORT_PROMPT)) << terminal.snapshot().dump();
  return terminal.snapshot();
}

void press_stop_key(Terminal& terminal) {
  // Five of the clock's steps of a hundredth.
  constexpr std::chrono::milliseconds FASTEST_OPERATOR{50};
  std::this_thread::sleep_for(FASTEST_OPERATOR);
  terminal.press({"Space"});
}

Snapshot stop_run(Terminal& terminal) {
  press_stop_key(terminal);
  return wait_for_report(terminal);
}

void ProgramTest::answer(const std::string& text, const std::string& next_prompt) {
  e2e::answer(terminal_, text, next_prompt);
}

void ProgramTest::reach_capture(const std::string& laser) { e2e::reach_capture(terminal_, laser); }

void ProgramTest::reach_start_prompt(const std::string& laser) {
  e2e::reach_start_prompt(terminal_, laser);
}

void ProgramTest::leave_report() {
  terminal_.press({"Space"});
  EXPECT_EQ(terminal_.wait_for_exit(), EXIT_NORMAL);
}

void ProgramTest::expect_row(int row, const std::string& text) {
  Snapshot shot;
  EXPECT_TRUE(terminal_.wait_until([&](const Snapshot& s) { return s.row(row) == text; }, &shot))
      << "row " << row << " is not \"" << text << "\"\n"
      << shot.dump();
}

void ProgramTest::expect_end(int first_row, const std::vector<std::string>& rows, int status,
                             std::chrono::milliseconds timeout) {
  ASSERT_TRUE(terminal_.wait_for_text(EXIT_PROMPT, timeout)) << terminal_.snapshot().dump();
  const Snapshot shot = terminal_.snapshot();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(shot.row(first_row + static_cast<int>(i)), rows[i]) << shot.dump();
  }
  EXPECT_EQ(shot.cursor_row, first_row + static_cast<int>(rows.size()) - 1);
  EXPECT_EQ(shot.cursor_column, static_cast<int>(std::string(EXIT_PROMPT).size()) + 1);
  // The key typed before the prompt was emptied from the buffer: the program still waits.
  EXPECT_EQ(terminal_.wait_for_exit(1s), -1) << "a key typed earlier answered the exit prompt";
  EXPECT_EQ(terminal_.answer_exit_prompt(), status);
  // What the program showed stays; the line end after the key scrolls it
  // up when the prompt stood on the last row.
  const Snapshot after = terminal_.snapshot();
  const int scrolled = shot.cursor_row == 25 ? 1 : 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(after.row(first_row + static_cast<int>(i) - scrolled), rows[i]) << after.dump();
  }
  expect_terminal_given_back(terminal_);
}

}  // namespace e2e

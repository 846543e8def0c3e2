// The dialogue of the end-to-end tests: the program's prompts, the test
// texts, the steps from the menu to a screen, and the fixture of one program
// run in the terminal.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/program_end.h"
#include "tests/e2e/processes.h"
#include "tests/e2e/terminal.h"

namespace e2e {

inline constexpr char EXIT_PROMPT[] = "Hit any key to return to system";
inline constexpr char START_PROMPT_END[] = "] key to begin test . . .";
inline constexpr char STOP_REMINDER[] = "Remember . . . press a key to stop the clock . . .";
inline constexpr char REPORT_PROMPT[] = "Hit any key to continue . . .";
using kveltar::EXIT_BREAK;
using kveltar::EXIT_FATAL;
using kveltar::EXIT_NO_TERMINAL;
using kveltar::EXIT_NORMAL;

// A test text of 250 lines of 100 characters. Printed ten times for a laser
// printer it is far more than the kernel buffers on the printer emulator's line
// (some 64 KiB), so a printer that stops or hangs up is met while printing.
std::string long_test_text();

// The shipped normal-width letter (KVELTARN.ASC) as it is on disk.
std::string normal_letter();

// The message row of the fatal path:
// "Device fault in module KVELTAR  at address 4000:0002".
std::string fatal_message_row(const std::string& message, const std::string& location);

// The rows of a failure that happens with the cursor at the start of an
// empty row: that row, the message row, an empty row and the exit prompt.
std::vector<std::string> failure_rows(const std::string& message, const std::string& location);
// The same with the row under the message saying which printer failed and why.
std::vector<std::string> failure_rows(const std::string& message, const std::string& location,
                                      const std::string& row);

// The dialogue's steps, on any terminal that shows the program:
// types an answer with Enter and waits for the next prompt;
void answer(Terminal& terminal, const std::string& text, const std::string& next_prompt);
// from the menu to the capture screen;
void reach_capture(Terminal& terminal, const std::string& laser);
// from the menu to the start prompt, with no special feature;
void reach_start_prompt(Terminal& terminal, const std::string& laser);
// from the start prompt into the run: the start key, the reminder to stop the clock;
void start_run(Terminal& terminal);
// the report once it is shown: its screen;
Snapshot wait_for_report(Terminal& terminal);
// the operator's stop key, no sooner than a few of the clock's hundredths
// after the reminder: a key within the clock's step of the start gives an
// elapsed time of 0, which rightly ends the run with "Division by zero", and
// a test's key can come that soon after a fast printer's run;
void press_stop_key(Terminal& terminal);
// from the run to the report: the stop key, the report; its screen.
Snapshot stop_run(Terminal& terminal);

// A test of one program run: a scratch folder with the test text as
// KVELTARN.ASC, the terminal, and the dialogue's steps up to a screen.
class ProgramTest : public ::testing::Test {
 protected:
  // Starts the program with the test text, LPT1, any further environment and
  // shell redirections of its standard streams.
  void start(const std::string& lpt1, std::map<std::string, std::string> env = {},
             const std::string& test_text = long_test_text(), const std::string& redirections = "");
  // Types an answer with Enter and waits for the next prompt.
  void answer(const std::string& text, const std::string& next_prompt);
  // From the menu to the capture screen.
  void reach_capture(const std::string& laser = "n");
  // From the menu to the start prompt, with no special feature.
  void reach_start_prompt(const std::string& laser = "n");
  // From the start prompt into the run, up to the reminder to stop the clock.
  void start_run() { e2e::start_run(terminal_); }
  // The report once it is shown.
  Snapshot wait_for_report() { return e2e::wait_for_report(terminal_); }
  // From the run to the report: the stop key; the report's screen.
  Snapshot stop_run() { return e2e::stop_run(terminal_); }
  // A key at the report: the program ends normally.
  void leave_report();
  // Waits until the row shows exactly the text.
  void expect_row(int row, const std::string& text);
  // The end that every failure shares: the rows from first_row on as
  // expected (the exit prompt last, the cursor behind it), a key typed
  // before the prompt not taken as its answer, the exit status, the
  // terminal given back.
  void expect_end(int first_row, const std::vector<std::string>& rows, int status,
                  std::chrono::milliseconds timeout = 10s);

  ScratchDir dir_;
  Terminal terminal_;
};

}  // namespace e2e

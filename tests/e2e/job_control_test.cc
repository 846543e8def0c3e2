// Job control from an interactive shell: the program stopped as by the
// shell's Ctrl-Z (kill -TSTP) gives the terminal back; after fg it takes it
// again, draws the whole screen from its model and goes on where it was,
// the printing of the text included; a resize meanwhile redraws it too.
#include <signal.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "tests/e2e/harness.h"

namespace e2e {
namespace {

constexpr char MODEL_PROMPT[] = "Please specify printer make and model: ";
constexpr char SIZE_NOTICE[] =
    "This program needs a terminal of 80x25 or larger; this one is 70x20.";
// How soon the screen must be drawn again: at once, with room for a busy machine.
constexpr auto REDRAW_WITHIN = 3s;
// A printer slow enough that the long test text prints for some 25 s.
constexpr char SLOW_RATE[] = "1000";

// The text of a file that a shell command writes, once its line is
// complete; a failure naming the file when it is not within 10 s.
std::string read_when_written(const std::filesystem::path& path) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  for (;;) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    if (text.str().ends_with("\n")) return text.str();
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << path.filename() << " not written within 10 s: \"" << text.str() << "\"";
      return text.str();
    }
    std::this_thread::sleep_for(20ms);
  }
}

class JobControl : public ProgramTest {
 protected:
  // The program started from an interactive bash, the shell's modes kept,
  // with the test text on the printer (the fixture's own unless named).
  void start_from_shell(const std::string& test_text = "First line\r\nSecond line\r\n",
                        const EmulatedPrinter* printer = nullptr) {
    dir_.write("KVELTARN.ASC", test_text);
    terminal_.start_shell(dir_, {{"LPT1", (printer ? *printer : printer_).device()}});
    ASSERT_TRUE(terminal_.wait_until([](const Snapshot& s) { return s.row(1) == "$"; }))
        << terminal_.snapshot().dump();
    terminal_.type("stty -g > modes.before");
    terminal_.press({"Enter"});
    read_when_written(dir_.path() / "modes.before");
    terminal_.type(std::string("'") + KVELTAR_BINARY + "'");
    terminal_.press({"Enter"});
    ASSERT_TRUE(terminal_.wait_for_text("Select printer speed test data file: "))
        << terminal_.snapshot().dump();
  }

  // Stops the program and checks that the shell has the terminal as it was
  // (its modes, a normal background); then brings the program back with fg.
  void stop() {
    terminal_.signal_program(SIGTSTP);
    Snapshot shot;
    ASSERT_TRUE(terminal_.wait_until(
        [](const Snapshot& s) { return stopped_row(s) > 0 && s.row(s.cursor_row) == "$"; }, &shot))
        << shot.dump();
    EXPECT_EQ(shot.color(stopped_row(shot), 1), CellColors{}) << shot.dump();
    EXPECT_EQ(shot.color(shot.cursor_row, 1), CellColors{});
    EXPECT_TRUE(shot.cursor_visible);
    const std::filesystem::path stopped_modes =
        dir_.path() / ("modes.stopped" + std::to_string(stops_++));
    terminal_.type("stty -g > " + stopped_modes.filename().string());
    terminal_.press({"Enter"});
    EXPECT_EQ(read_when_written(stopped_modes), terminal_.modes_before());
  }

  // The row on which the shell says the job stopped; 0 when none.
  static int stopped_row(const Snapshot& shot) {
    for (int row = 1; row <= 25; ++row) {
      if (shot.row(row).find("Stopped") != std::string::npos) return row;
    }
    return 0;
  }

  // fg, typed at the shell's prompt.
  void type_fg() {
    terminal_.type("fg");
    terminal_.press({"Enter"});
  }

  // The program's screen is back exactly as it was before the stop, within the time.
  void expect_screen(const Snapshot& before, std::chrono::milliseconds within = 10s) {
    Snapshot shot;
    EXPECT_TRUE(terminal_.wait_until(
        [&](const Snapshot& s) {
          return s.rows == before.rows && s.colors == before.colors &&
                 s.cursor_row == before.cursor_row && s.cursor_column == before.cursor_column &&
                 s.cursor_visible == before.cursor_visible;
        },
        &shot, within))
        << "before:\n"
        << before.dump() << "after fg:\n"
        << shot.dump();
  }

  // Stops the program at the screen it shows and brings it back.
  void stop_and_continue() {
    const Snapshot before = terminal_.snapshot();
    stop();
    type_fg();
    expect_screen(before);
  }

  // Answers the exit prompt: a key, again until the shell's prompt is back
  // (a key typed before the prompt emptied the keyboard buffer is lost).
  void answer_exit_prompt() {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    do {
      terminal_.press({"Space"});
      if (terminal_.wait_until([](const Snapshot& s) { return s.row(s.cursor_row) == "$"; },
                               nullptr, 300ms)) {
        return;
      }
    } while (std::chrono::steady_clock::now() < deadline);
    ADD_FAILURE() << "the exit prompt was not answered\n" << terminal_.snapshot().dump();
  }

  // Waits until the shell shows its prompt, ready for a command.
  void wait_for_shell_prompt() {
    Snapshot shot;
    EXPECT_TRUE(
        terminal_.wait_until([](const Snapshot& s) { return s.row(s.cursor_row) == "$"; }, &shot))
        << "no shell prompt\n"
        << shot.dump();
  }

  // After the program ended: its exit status and the modes as the shell sees them.
  int exit_status() {
    wait_for_shell_prompt();
    forget_run_end(dir_.path());
    terminal_.type("echo $? > status.tmp; stty -g > modes.after; mv status.tmp status");
    terminal_.press({"Enter"});
    const int status = terminal_.wait_for_exit();
    EXPECT_NE(status, -1) << terminal_.snapshot().dump();
    return status;
  }

  // From the menu to the running notice of an ordinary run without a feature.
  void start_printing() {
    answer("1", "make and model: ");
    answer("Acme", "Is this a Laser Printer? (Y/N) ");
    answer("n", "Press [Ins] key for ASCII 0.");
    terminal_.press({"End"});
    ASSERT_TRUE(terminal_.wait_for_text(START_PROMPT_END)) << terminal_.snapshot().dump();
    terminal_.press({"Enter"});
    ASSERT_TRUE(terminal_.wait_for_text(". . . Running!")) << terminal_.snapshot().dump();
  }

  // Stops the clock at the reminder and ends at the report; the printer has
  // the run's bytes, each once, and then the printed report.
  void finish_printing(const EmulatedPrinter& printer, const std::string& text) {
    ASSERT_TRUE(terminal_.wait_for_text(STOP_REMINDER, 90s)) << terminal_.snapshot().dump();
    const Snapshot report = stop_run();
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!printer.bytes().ends_with("\f") && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(50ms);
    }
    const std::string run = text + "\a\r\n";
    const std::string bytes = printer.bytes();
    EXPECT_TRUE(bytes.starts_with(run)) << bytes.size() << " bytes printed";
    EXPECT_TRUE(bytes.substr(std::min(run.size(), bytes.size())).starts_with(report.row(25)))
        << "the printed report follows the run";
    terminal_.press({"Space"});
    EXPECT_EQ(exit_status(), EXIT_NORMAL);
  }

  EmulatedPrinter printer_{dir_};
  int stops_ = 0;
};

TEST_F(JobControl, LineInputCaptureAndStopWaitGoOnAfterFg) {
  start_from_shell();
  answer("1", "make and model: ");
  terminal_.type("Acme");
  expect_row(12, std::string(MODEL_PROMPT) + "Acme");
  stop_and_continue();
  // Raw mode again: the keys are not echoed by the terminal, Enter is taken.
  answer(" 7", "Is this a Laser Printer? (Y/N) ");
  EXPECT_EQ(terminal_.snapshot().row(12), std::string(MODEL_PROMPT) + "Acme 7");
  answer("n", "Press [Ins] key for ASCII 0.");

  terminal_.type("a");
  expect_row(10, "[ 97 ]");
  stop_and_continue();
  terminal_.type("b");
  expect_row(10, "[ 97 ][ 98 ]");
  terminal_.press({"End"});
  ASSERT_TRUE(terminal_.wait_for_text("Enter Description of Special Feature: "));
  answer("Two bytes", START_PROMPT_END);

  start_run();
  // The printer's line too is given back while the program is stopped.
  const Snapshot before = terminal_.snapshot();
  EXPECT_FALSE(printer_.line_modes().c_oflag & OPOST) << "raw while the program runs";
  stop();
  EXPECT_TRUE(printer_.line_modes().c_oflag & OPOST) << "as it was before the program";
  type_fg();
  expect_screen(before);
  EXPECT_FALSE(printer_.line_modes().c_oflag & OPOST) << "raw again after fg";
  EXPECT_EQ(stop_run().row(3), "       Throughput report for: [Acme 7]");
  terminal_.press({"Space"});
  EXPECT_EQ(exit_status(), EXIT_NORMAL);
  expect_terminal_given_back(terminal_);
  EXPECT_TRUE(
      printer_.bytes().starts_with("abab"
                                   "First line\r\n"))
      << printer_.bytes();
}

TEST_F(JobControl, ExitPromptGoesOnAndATerminalMadeSmallMeanwhileGetsTheNotice) {
  start_from_shell();
  answer("1", "make and model: ");
  terminal_.type("Acme\x03");
  ASSERT_TRUE(terminal_.wait_for_text(EXIT_PROMPT));
  const Snapshot before = terminal_.snapshot();
  stop();
  terminal_.resize(70, 20);
  type_fg();
  EXPECT_TRUE(terminal_.wait_for_text(SIZE_NOTICE)) << terminal_.snapshot().dump();
  terminal_.resize(80, 25);
  expect_screen(before);
  answer_exit_prompt();
  EXPECT_EQ(exit_status(), EXIT_BREAK);
  expect_terminal_given_back(terminal_);
}

// Stopped and brought back with fg while the text is printing on a slow
// printer: the whole screen is drawn again at once, while the printer still
// prints, not once the text has all been handed over; every byte is printed once.
TEST_F(JobControl, FgWhileTheTextIsPrintingDrawsTheScreenAtOnce) {
  const std::string text = long_test_text();
  EmulatedPrinter printer(dir_, {"--rate", SLOW_RATE});
  start_from_shell(text, &printer);
  start_printing();
  ASSERT_TRUE(printer.wait_for_bytes(1000));
  const Snapshot before = terminal_.snapshot();
  stop();
  type_fg();
  expect_screen(before, REDRAW_WITHIN);
  EXPECT_LT(printer.bytes().size(), text.size()) << "the printer was still printing";
  finish_printing(printer, text);
}

// Resized while the text is printing: too small, the size notice at once;
// large enough again, the whole screen at once; every byte is printed once.
TEST_F(JobControl, ResizeWhileTheTextIsPrintingDrawsTheScreenAtOnce) {
  const std::string text = long_test_text();
  EmulatedPrinter printer(dir_, {"--rate", SLOW_RATE});
  start_from_shell(text, &printer);
  start_printing();
  ASSERT_TRUE(printer.wait_for_bytes(1000));
  const Snapshot before = terminal_.snapshot();
  terminal_.resize(70, 20);
  EXPECT_TRUE(terminal_.wait_for_text(SIZE_NOTICE, REDRAW_WITHIN)) << terminal_.snapshot().dump();
  terminal_.resize(80, 25);
  expect_screen(before, REDRAW_WITHIN);
  EXPECT_LT(printer.bytes().size(), text.size()) << "the printer was still printing";
  finish_printing(printer, text);
}

}  // namespace
}  // namespace e2e

// Signals from outside: the ones that end the program give the terminal
// back first; a resize is followed; SIGINT is Ctrl-Break; SIGPIPE is harmless.
#include <signal.h>
#include <termios.h>

#include <gtest/gtest.h>

#include "tests/e2e/faked_clock.h"
#include "tests/e2e/harness.h"

namespace e2e {
namespace {

using SignalTest = ProgramTest;

// Where the program is when the signal comes.
enum class Place { LINE_INPUT, KEY_WAIT, PRINTING };

struct EndingSignal {
  const char* name;
  int number;
  Place place;
};

// Names the case in test output.
void PrintTo(const EndingSignal& ending, std::ostream* out) { *out << ending.name; }

class EndingSignalTest : public ProgramTest, public ::testing::WithParamInterface<EndingSignal> {};

// The terminal is in raw mode with the screen's colours at every place; the
// cursor is shown (in the line input's shape) at the line input and hidden
// elsewhere. While printing to a slow printer on a terminal line, that line
// is raw too, and comes back as well.
TEST_P(EndingSignalTest, GivesTheTerminalAndThePrintersLineBackBeforeTheProgramEnds) {
  EmulatedPrinter printer(dir_, {"--rate", "2000"});
  const termios before = printer.line_modes();
  start(printer.device());
  if (GetParam().place == Place::LINE_INPUT) {
    answer("1", "make and model: ");
    terminal_.type("Acme");
    ASSERT_TRUE(terminal_.wait_for_text("make and model: Acme"));
  } else if (GetParam().place == Place::KEY_WAIT) {
    reach_capture();
    ASSERT_FALSE(terminal_.snapshot().cursor_visible);
  } else {
    reach_start_prompt();
    terminal_.press({"Enter"});
    ASSERT_TRUE(printer.wait_for_bytes(200));
  }
  terminal_.signal_program(GetParam().number);
  EXPECT_EQ(terminal_.wait_for_exit(), 128 + GetParam().number);
  expect_terminal_given_back(terminal_);
  const termios after = printer.line_modes();
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
}

INSTANTIATE_TEST_SUITE_P(
    FromOutside, EndingSignalTest,
    ::testing::Values(EndingSignal{"TermAtLineInput", SIGTERM, Place::LINE_INPUT},
                      EndingSignal{"TermAtKeyWait", SIGTERM, Place::KEY_WAIT},
                      EndingSignal{"TermWhilePrinting", SIGTERM, Place::PRINTING},
                      EndingSignal{"HupAtLineInput", SIGHUP, Place::LINE_INPUT},
                      EndingSignal{"HupAtKeyWait", SIGHUP, Place::KEY_WAIT},
                      EndingSignal{"HupWhilePrinting", SIGHUP, Place::PRINTING},
                      EndingSignal{"QuitAtLineInput", SIGQUIT, Place::LINE_INPUT},
                      EndingSignal{"QuitAtKeyWait", SIGQUIT, Place::KEY_WAIT},
                      EndingSignal{"QuitWhilePrinting", SIGQUIT, Place::PRINTING},
                      EndingSignal{"SegvAtLineInput", SIGSEGV, Place::LINE_INPUT},
                      EndingSignal{"SegvAtKeyWait", SIGSEGV, Place::KEY_WAIT},
                      EndingSignal{"SegvWhilePrinting", SIGSEGV, Place::PRINTING},
                      EndingSignal{"AbrtAtLineInput", SIGABRT, Place::LINE_INPUT},
                      EndingSignal{"AbrtAtKeyWait", SIGABRT, Place::KEY_WAIT},
                      EndingSignal{"AbrtWhilePrinting", SIGABRT, Place::PRINTING}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SignalTest, ShrinkingShowsTheSizeNoticeAndGrowingRepaintsTheSameScreen) {
  start("unused");
  answer("1", "make and model: ");
  terminal_.type("Acme");
  ASSERT_TRUE(terminal_.wait_for_text("make and model: Acme"));
  const Snapshot before = terminal_.snapshot();

  terminal_.resize(70, 20);
  const std::string notice = "This program needs a terminal of 80x25 or larger; this one is 70x20.";
  ASSERT_TRUE(terminal_.wait_for_text(notice)) << terminal_.snapshot().dump();
  EXPECT_EQ(terminal_.snapshot().row(2), "");

  terminal_.resize(80, 25);
  Snapshot after;
  const auto same_rows = [&](const Snapshot& shot) { return shot.rows == before.rows; };
  EXPECT_TRUE(terminal_.wait_until(same_rows, &after)) << after.dump();
  EXPECT_EQ(after.colors, before.colors);
  EXPECT_EQ(after.cursor_row, before.cursor_row);
  EXPECT_EQ(after.cursor_column, before.cursor_column);
  EXPECT_TRUE(after.cursor_visible);
  // The line input goes on where it was.
  answer(" 7", "Is this a Laser Printer? (Y/N) ");
  EXPECT_EQ(terminal_.snapshot().row(12), "Please specify printer make and model: Acme 7");
}

TEST_F(SignalTest, InterruptAtALineInputIsABreak) {
  start("unused");
  answer("1", "make and model: ");
  terminal_.type("Acme");
  ASSERT_TRUE(terminal_.wait_for_text("make and model: Acme"));
  terminal_.signal_program(SIGINT);
  expect_end(12, {"Please specify printer make and model: Acme*Break*", EXIT_PROMPT}, EXIT_BREAK);
}

// SIGINT at the capture screen, at the stop-the-clock wait and at the final
// wait is dropped: nothing is captured, the stop wait ends only at the stop
// key, and the run ends normally.
TEST_F(SignalTest, InterruptDuringKeyWaitsIsDropped) {
  EmulatedPrinter printer(dir_);
  const FakedClock clock(dir_);
  start(printer.device(), clock.environment(), "First line\r\nSecond line\r\n");
  reach_capture();
  terminal_.signal_program(SIGINT);
  terminal_.type("a");
  ASSERT_TRUE(terminal_.wait_until([](const Snapshot& shot) { return shot.row(10) == "[ 97 ]"; }))
      << terminal_.snapshot().dump();
  terminal_.press({"End"});
  answer("Feature", START_PROMPT_END);
  clock.set(START_TIME);
  start_run();
  terminal_.signal_program(SIGINT);
  clock.set(STOP_TIME_150_50);
  EXPECT_EQ(stop_run().row(11), "     Elapsed time:           150.50 seconds.");
  terminal_.signal_program(SIGINT);
  leave_report();
  expect_terminal_given_back(terminal_);
}

// The network printer takes ten bytes and closes the connection: the next
// sends fail, which is a device fault, never a death by SIGPIPE.
TEST_F(SignalTest, NetworkPrinterThatClosesIsADeviceFaultNotABrokenPipe) {
  TcpPrinter printer(10);
  start(printer.address());
  reach_start_prompt("y");
  terminal_.press({"Enter"});
  expect_end(14,
             failure_rows("Device fault", "4000:0002",
                          printer.address() + ": The printer closed or reset the connection"),
             EXIT_FATAL);
  EXPECT_EQ(printer.bytes(), long_test_text().substr(0, 10));
}

}  // namespace
}  // namespace e2e

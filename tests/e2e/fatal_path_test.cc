// Every way the program ends on a failure or a break, in a real terminal:
// the message row with its code location, the exit prompt that a key typed
// earlier does not answer, the exit status and the terminal given back.
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/e2e/faked_clock.h"
#include "tests/e2e/harness.h"

namespace e2e {
namespace {

// Longer than the printer's no-progress time-out of about 30 seconds.
constexpr auto PRINTER_TIMEOUT_WAIT = 60s;

using FatalPath = ProgramTest;

// The printer failures, provoked with the printer emulator or a wrong LPT1.
// "\rx" is Enter at the start prompt and a stray key in one keystroke burst.

TEST_F(FatalPath, MissingPrinterDeviceIsUnavailable) {
  const std::string device = (dir_.path() / "no-such-device").string();
  start(device);
  reach_start_prompt();
  terminal_.type("\rx");
  expect_end(
      14, failure_rows("Device unavailable", "4000:0001", device + ": No such file or directory"),
      EXIT_FATAL);
}

TEST_F(FatalPath, RegularFileAsPrinterIsUnavailableAndStaysUntouched) {
  dir_.write("printer-file", "kept");
  const std::string device = (dir_.path() / "printer-file").string();
  start(device);
  reach_start_prompt();
  terminal_.type("\rx");
  expect_end(14,
             failure_rows("Device unavailable", "4000:0001", device + ": Not a character device"),
             EXIT_FATAL);
  EXPECT_EQ(dir_.read("printer-file"), "kept");
}

TEST_F(FatalPath, MissingPrinterWithAFeatureFailsWhenTheSequenceIsSent) {
  const std::string device = (dir_.path() / "no-such-device").string();
  start(device);
  reach_capture();
  terminal_.type("x");
  terminal_.press({"End"});
  ASSERT_TRUE(terminal_.wait_for_text("Enter Description of Special Feature: "));
  terminal_.type("Feature\rx");
  // The instruction screen's rows 2 to 8 stand; the start prompt never comes.
  expect_end(
      9, failure_rows("Device unavailable", "4000:0001", device + ": No such file or directory"),
      EXIT_FATAL);
  EXPECT_EQ(terminal_.snapshot().row(8), "stop the clock when the last page is finished printing.");
}

TEST_F(FatalPath, PrinterThatStopsTakingBytesTimesOut) {
  EmulatedPrinter printer(dir_, {"--stop-after", "100"});
  start(printer.device());
  reach_start_prompt("y");
  terminal_.press({"Enter"});
  ASSERT_TRUE(printer.wait_for_bytes(100));
  ASSERT_TRUE(terminal_.wait_for_text(". . . Running!"));
  terminal_.type("xyz");  // typed while the program waits for the printer
  expect_end(14,
             failure_rows("Device timeout", "4000:0002",
                          printer.device() + ": The printer took no byte for 30 s"),
             EXIT_FATAL, PRINTER_TIMEOUT_WAIT);
  EXPECT_EQ(printer.bytes(), long_test_text().substr(0, 100));
}

TEST_F(FatalPath, PrinterThatHangsUpIsAWriteFault) {
  EmulatedPrinter printer(dir_, {"--hang-up-after", "100"});
  start(printer.device());
  reach_start_prompt("y");
  terminal_.type("\rx");
  expect_end(14, failure_rows("Device fault", "4000:0002", printer.device() + ": The line hung up"),
             EXIT_FATAL);
  EXPECT_EQ(printer.bytes(), long_test_text().substr(0, 100));
}

// The stop key once the run is on, and the report on the screen.
void stop_the_clock(Terminal& terminal) {
  ASSERT_TRUE(terminal.wait_for_text("Remember . . . press a key to stop the clock . . ."));
  terminal.press({"Space"});
  ASSERT_TRUE(terminal.wait_for_text("Pages per minute:")) << terminal.snapshot().dump();
}

TEST_F(FatalPath, NetworkPrinterThatNeverReadsTimesOutAfterTheReport) {
  TcpPrinter printer(0, TcpPrinter::Then::HOLD);
  start(printer.address(), {}, normal_letter());
  reach_start_prompt("y");
  terminal_.press({"Enter"});
  stop_the_clock(terminal_);
  // Every byte fits in the sender's buffer, most are never acknowledged: the
  // wait after the report meets the stall, and the final prompt never shows.
  EXPECT_FALSE(terminal_.wait_for_text("Hit any key to continue", 2s))
      << terminal_.snapshot().dump();
  expect_end(18,
             failure_rows("Device timeout", "4000:0004",
                          printer.address() + ": The printer took no byte for 30 s"),
             EXIT_FATAL, PRINTER_TIMEOUT_WAIT);
}

TEST_F(FatalPath, DataFileThatOverflowsTheTextStore) {
  EmulatedPrinter printer(dir_);
  start(printer.device(), {}, std::string(60'000, 'x') + "\r\n");
  terminal_.type("1\rx");
  expect_end(10,
             {"Loading Data . . .", fatal_message_row("Out of string space", "2000:0004"), "",
              EXIT_PROMPT},
             EXIT_FATAL);
  EXPECT_EQ(printer.bytes(), "");
}

// The statistics of a run whose clock stood still. The first key of "  "
// stops the clock; the second is the stray key.
struct StatisticsFailure {
  const char* name;
  std::string test_text;
  std::string message;
};

// Names the case in test output.
void PrintTo(const StatisticsFailure& failure, std::ostream* out) { *out << failure.name; }

class StatisticsFailureTest : public FatalPath,
                              public ::testing::WithParamInterface<StatisticsFailure> {};

TEST_P(StatisticsFailureTest, EndsBelowTheReminderWithNothingOfTheReport) {
  EmulatedPrinter printer(dir_);
  const FakedClock clock(dir_);
  start(printer.device(), clock.environment(), GetParam().test_text);
  reach_start_prompt();
  start_run();
  terminal_.type("  ");
  expect_end(15, {STOP_REMINDER, GetParam().message, "", EXIT_PROMPT}, EXIT_FATAL);
  // Nothing of the report: the printer has the text, the bell and its line end only.
  // (Without a sequence, the lines go out exactly as the file holds them.)
  EXPECT_EQ(printer.bytes(), GetParam().test_text + "\a\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    FrozenClock, StatisticsFailureTest,
    ::testing::Values(StatisticsFailure{"DivisionByZero", "First line\r\nSecond line\r\n",
                                        fatal_message_row("Division by zero", "5000:0004")},
                      // One line: no characters are counted, so the division is 0 by 0.
                      StatisticsFailure{"OverflowForOneLine", "The only line\r\n",
                                        fatal_message_row("Overflow", "5000:0004")}),
    [](const auto& info) { return std::string(info.param.name); });

// A printer that cannot be opened, named as LPT1 gives it (the print
// system's own spelling of a raw socket among them), or the default looked
// for: the row under the message says which and why.
struct UnusablePrinter {
  const char* name;
  std::string lpt1;
  std::string row;
};

void PrintTo(const UnusablePrinter& printer, std::ostream* out) { *out << printer.name; }

class UnusablePrinterTest : public FatalPath,
                            public ::testing::WithParamInterface<UnusablePrinter> {};

TEST_P(UnusablePrinterTest, IsUnavailableWithARowSayingWhichAndWhy) {
  if (GetParam().lpt1.empty() &&
      (std::filesystem::exists("/dev/lp0") || std::filesystem::exists("/dev/usb/lp0"))) {
    GTEST_SKIP() << "this machine has a printer port";
  }
  start(GetParam().lpt1);
  reach_start_prompt();
  terminal_.type("\rx");
  expect_end(14, failure_rows("Device unavailable", "4000:0001", GetParam().row), EXIT_FATAL);
}

// Nothing listens on port 1 of the loopback address.
INSTANTIATE_TEST_SUITE_P(
    Names, UnusablePrinterTest,
    ::testing::Values(
        UnusablePrinter{"RefusedSocket", "tcp://127.0.0.1:1",
                        "tcp://127.0.0.1:1: Connection refused"},
        UnusablePrinter{"RefusedInThePrintSystemsSpelling", "socket://127.0.0.1:1/?waiteof=false",
                        "socket://127.0.0.1:1/?waiteof=false: Connection refused"},
        UnusablePrinter{"RefusedInCapitals", "TCP://[::1]:1/",
                        "TCP://[::1]:1/: Connection refused"},
        UnusablePrinter{"UnknownScheme", "usb://EPSON/FX-80",
                        "usb://EPSON/FX-80: the name is no device path or URI"},
        UnusablePrinter{"MalformedSocket", "tcp://[::1",
                        "tcp://[::1: the name is no device path or URI"},
        UnusablePrinter{"UnsetWithNoPrinterPort", "",
                        "/dev/usb/lp0 (LPT1 unset, no /dev/lp0): No such file or directory"}),
    [](const auto& info) { return std::string(info.param.name); });

// A printer device the user may not write to: the row names the group that
// may. Root is made an ordinary user for it, without the right to override
// a file's modes.
TEST_F(FatalPath, PrinterTheUserMayNotWriteToNamesTheGroupToJoin) {
  const group* lp = getgrnam("lp");
  const passwd* nobody = getpwnam("nobody");
  const std::string device = (dir_.path() / "lp0").string();
  dir_.write("lp0", "");
  if (geteuid() != 0 || lp == nullptr || nobody == nullptr ||
      chown(device.c_str(), nobody->pw_uid, lp->gr_gid) != 0 || chmod(device.c_str(), 0660) != 0) {
    GTEST_SKIP() << "needs root, the group lp and the user nobody";
  }
  dir_.write("KVELTARN.ASC", long_test_text());
  terminal_.start_program(dir_, {{"LPT1", device}}, "",
                          "setpriv --inh-caps=-dac_override,-dac_read_search "
                          "--bounding-set=-dac_override,-dac_read_search");
  ASSERT_TRUE(terminal_.wait_for_text("Select printer speed test data file: "))
      << terminal_.snapshot().dump();
  reach_start_prompt();
  terminal_.type("\rx");
  expect_end(14,
             failure_rows("Device unavailable", "4000:0001",
                          device + ": Permission denied: add yourself to the group lp"),
             EXIT_FATAL);
}

// Ctrl-C at each line input: the typed text stays, "*Break*" follows it, and
// the key typed after Ctrl-C in the same burst does not answer the prompt.

TEST_F(FatalPath, BreakAtTheMenu) {
  start("unused");
  terminal_.type("ab\x03x");
  expect_end(8, {"Select printer speed test data file: ab*Break*", EXIT_PROMPT}, EXIT_BREAK);
}

TEST_F(FatalPath, BreakAtTheModel) {
  start("unused");
  answer("1", "make and model: ");
  terminal_.type("Acme\x03x");
  expect_end(12, {"Please specify printer make and model: Acme*Break*", EXIT_PROMPT}, EXIT_BREAK);
}

TEST_F(FatalPath, BreakAtTheLaserQuestion) {
  start("unused");
  answer("1", "make and model: ");
  answer("Model", "Is this a Laser Printer? (Y/N) ");
  terminal_.type("ye\x03x");
  expect_end(14, {"Is this a Laser Printer? (Y/N) ye*Break*", EXIT_PROMPT}, EXIT_BREAK);
}

TEST_F(FatalPath, BreakAtTheDescription) {
  start("unused");
  reach_capture();
  terminal_.type("a");
  terminal_.press({"End"});
  ASSERT_TRUE(terminal_.wait_for_text("Enter Description of Special Feature: "));
  terminal_.type("Bo\x03x");
  expect_end(10, {"[ 97 ]", "Enter Description of Special Feature: Bo*Break*", EXIT_PROMPT},
             EXIT_BREAK);
}

TEST_F(FatalPath, BreakAtTheStartPromptAfterTheSequenceWasSent) {
  EmulatedPrinter printer(dir_);
  start(printer.device());
  reach_capture();
  terminal_.press({"Escape"});
  ASSERT_TRUE(terminal_.wait_for_text("[ 27 ]"));
  terminal_.type("E");
  ASSERT_TRUE(terminal_.wait_for_text("[ 27 ][ 69 ]"));
  terminal_.press({"End"});
  ASSERT_TRUE(terminal_.wait_for_text("Enter Description of Special Feature: "));
  answer("Bold", START_PROMPT_END);
  terminal_.type("go\x03x");
  expect_end(10, {"Insert paper and press [◄─┘] key to begin test . . .go*Break*", EXIT_PROMPT},
             EXIT_BREAK);
  EXPECT_EQ(printer.bytes(),
            "\x1b"
            "E");
}

}  // namespace
}  // namespace e2e

// Serial printers on the kernel's own serial drivers, each line set up with
// stty as a user would (a speed, ixon) and driven by the dialogue of lp and
// usblp: the guest's UART (/dev/ttyS2, its printer on the host), a CDC ACM
// line (/dev/ttyACM0, cdc-acm) and a USB-serial adapter (/dev/ttyUSB0, the
// usb-serial core's generic driver), both on USB gadgets. A whole run gives
// the printer emulator's bytes; a printer that stops is a time-out, one that
// stalls or sends XOFF for a while loses nothing; a slow printer with a
// small memory finishes; unplugging is a device failure; the program ends
// only once the line has passed every byte on.
#include <chrono>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "tests/e2e/accuracy_row.h"
#include "tests/e2e/harness.h"
#include "tests/lab/guest.h"
#include "tests/lab/lab_dialogue.h"
#include "tests/lab/serial_printer.h"

namespace lab {
namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr char LONG_TEXT_FOLDER[] = "/tmp/long";
constexpr char WRITE_FAILED[] = "4000:0002";
// Where a printer stops or stalls in the long run (255,023 bytes): past what
// any of the lines queues (some 80 KB on the ACM line, less on the others).
constexpr std::size_t STOP_AT = 150'000;

std::string line_name(const ::testing::TestParamInfo<SerialLine>& info) { return info.param.name; }

class SerialPrinterLab : public ::testing::TestWithParam<SerialLine> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(guest_.booted());
    prepare_line(guest_, GetParam());
    guest_.run(std::string("mkdir -p ") + LONG_TEXT_FOLDER + " && lab_printer text 250 100 > " +
               LONG_TEXT_FOLDER + "/KVELTARN.ASC");
  }

  // Starts the program on the line with the long text and types the laser
  // dialogue up to the start prompt, without a feature; the real clock.
  void reach_start_prompt() {
    guest_.start_program(LONG_TEXT_FOLDER, {{"LPT1", GetParam().device}});
    ASSERT_TRUE(guest_.screen().wait_for_text(MENU_PROMPT, 30s))
        << guest_.screen().snapshot().dump();
    e2e::reach_start_prompt(guest_.screen(), "y");
  }

  // Stops the clock at the reminder and waits for the report's prompt.
  void finish_run(std::chrono::seconds timeout = 120s) {
    ASSERT_TRUE(wait_for_text_unless_failed(guest_.screen(), REMINDER, timeout))
        << guest_.screen().snapshot().dump();
    guest_.screen().press({"Space"});
    ASSERT_TRUE(wait_for_text_unless_failed(guest_.screen(), CONTINUE_PROMPT, timeout))
        << guest_.screen().snapshot().dump();
  }

  // The run, then the report, whose last byte is a form feed.
  void expect_every_byte() {
    const std::string expected = run_bytes();
    EXPECT_TRUE(printer_.wait_for_report_end())
        << "the report's last bytes are missing: " << printer_.taken() << " bytes taken";
    EXPECT_GT(printer_.taken(), expected.size());
    printer_.expect_first(expected);
  }

  // The failure's message row and exit status 1, and only bytes of the run
  // before it on the printer; notes what was seen.
  void expect_failure(const std::string& message_row, double seconds) {
    EXPECT_EQ(guest_.answer_exit_prompt(), e2e::EXIT_FATAL);
    const std::size_t taken = printer_.expect_taken_begins(run_bytes());
    char figures[80];
    std::snprintf(figures, sizeof figures, "after %.1f s, exit 1, %zu bytes taken", seconds, taken);
    RecordProperty(GetParam().device, "\"" + message_row + "\" " + figures);
  }

  Guest guest_;
  SerialPrinter printer_{guest_, GetParam()};
};

TEST_P(SerialPrinterLab, LaserRunWithFeatureGivesTheTestPrintersBytes) {
  const std::string& expected = reference_bytes();
  ASSERT_FALSE(expected.empty());
  printer_.start();
  guest_.start_program("/lab", stepped_run_environment(GetParam().device));
  ASSERT_TRUE(guest_.screen().wait_for_text(MENU_PROMPT, 30s)) << guest_.screen().snapshot().dump();
  run_laser_measurement(guest_.screen());
  EXPECT_EQ(guest_.answer_exit_prompt(), e2e::EXIT_NORMAL);
  printer_.wait_for(expected.size());
  printer_.expect_taken(expected);
  RecordProperty(GetParam().device, std::to_string(printer_.taken()) + " bytes");
}

TEST_P(SerialPrinterLab, PrinterThatStopsIsADeviceTimeoutAfterTheNoProgressTimeOut) {
  printer_.start("at=" + std::to_string(STOP_AT) + " stop");
  reach_start_prompt();
  guest_.screen().press({"Enter"});
  ASSERT_TRUE(printer_.wait_for(STOP_AT, 60s));
  const SteadyClock::time_point stopped = SteadyClock::now();
  ASSERT_TRUE(guest_.screen().wait_for_text(e2e::EXIT_PROMPT, 90s))
      << guest_.screen().snapshot().dump();
  const double seconds = seconds_since(stopped);
  EXPECT_GE(seconds, NO_PROGRESS_SECONDS - 1);
  EXPECT_LT(seconds, NO_PROGRESS_SECONDS + SLACK_SECONDS);
  const std::string message_row = guest_.screen().snapshot().row(15);
  EXPECT_EQ(message_row, e2e::fatal_message_row("Device timeout", WRITE_FAILED))
      << guest_.screen().snapshot().dump();
  expect_failure(message_row, seconds);
}

TEST_P(SerialPrinterLab, StallThatClearsBeforeTheTimeOutLosesNothing) {
  printer_.start("at=40000 pause=8000");
  reach_start_prompt();
  guest_.screen().press({"Enter"});
  finish_run();
  EXPECT_EQ(guest_.answer_exit_prompt(), e2e::EXIT_NORMAL);
  expect_every_byte();
  RecordProperty(GetParam().device, std::to_string(printer_.taken()) + " bytes");
}

TEST_P(SerialPrinterLab, EndOfTheProgramWaitsUntilTheLineHasPassedEveryByteOn) {
  // The printer takes the run's last 20 KB and the report slowly: the line's
  // queue still holds bytes when the program has handed over its last, and
  // the key pressed at once at the report's prompt ends the program, whose
  // close would drop what the line still held.
  printer_.start("at=" + std::to_string(run_bytes().size() - 20'000) + " rate=2000");
  reach_start_prompt();
  guest_.screen().press({"Enter"});
  finish_run();
  const std::size_t taken_at_prompt = printer_.taken();
  EXPECT_EQ(guest_.answer_exit_prompt(60s), e2e::EXIT_NORMAL);
  expect_every_byte();
  RecordProperty(GetParam().device, "the printer had " + std::to_string(taken_at_prompt) + " of " +
                                        std::to_string(printer_.taken()) +
                                        " bytes at the report's prompt");
}

TEST_P(SerialPrinterLab, SlowPrinterWithASmallMemoryFinishesTheLaserRunWithEveryByte) {
  // A dot-matrix printer: 2 KB of memory read while it has room, XOFF while
  // it is nearly full. QEMU sends the UART's bytes as fast as its FIFO takes
  // them, whatever the speed set, so the FIFO (a page) waits before the
  // printer as a line at its speed would. On the USB lines the gadget's
  // terminal comes first: it holds 4 KB and takes more from the line only
  // once it is down to 128 bytes (the terminal layer's throttle), with up
  // to 8 KB of transfers received behind it, so that the line sees no byte
  // taken while its printer prints up to 12 KB; at 150 or 300 characters a
  // second that reaches the no-progress time-out, so their printer prints
  // 600 (20 s at most). The normal letter's run takes some five minutes on
  // the UART, a minute and a quarter on the USB lines.
  const std::string& expected = reference_bytes();
  ASSERT_FALSE(expected.empty());
  const int rate = GetParam().printer_side == nullptr ? 150 : 600;
  printer_.start("memory=2048 flow=xonxoff rate=" + std::to_string(rate));
  guest_.start_program("/lab", stepped_run_environment(GetParam().device));
  ASSERT_TRUE(guest_.screen().wait_for_text(MENU_PROMPT, 30s)) << guest_.screen().snapshot().dump();
  const SteadyClock::time_point start = SteadyClock::now();
  run_laser_measurement(guest_.screen(), 600s);
  EXPECT_EQ(guest_.answer_exit_prompt(), e2e::EXIT_NORMAL) << guest_.screen().snapshot().dump();
  printer_.wait_for(expected.size(), 120s);
  printer_.expect_taken(expected);
  char figures[96];
  std::snprintf(figures, sizeof figures, "%d B/s: %zu bytes in %.0f s, %s", rate, printer_.taken(),
                seconds_since(start), HasFailure() ? "FAILED" : "no time-out");
  RecordProperty(GetParam().device, figures);
}

INSTANTIATE_TEST_SUITE_P(Lab, SerialPrinterLab,
                         ::testing::Values(UART_LINE, ACM_LINE, USB_SERIAL_LINE), line_name);

// XOFF from the printer. A driver that stops at it holds the program until
// the XON; one that does not sends on, and the line's USB pacing alone keeps
// the bytes (the test says which it saw, and fails when that changes).
class SerialPrinterSendingXoff : public SerialPrinterLab {};

TEST_P(SerialPrinterSendingXoff, HoldsTheProgramUntilXonWhereTheDriverStopsWithNothingLost) {
  // A printer of 20,000 characters a second, slower than the line: the
  // program is still sending when the XOFF comes. The printer goes on
  // reading during its XOFF: once the line's queue is empty nothing more
  // comes until its XON, and the clock runs on.
  constexpr double XOFF_SECONDS = 10;
  printer_.start(
      "rate=20000 at=40000 xoff=" + std::to_string(static_cast<int>(XOFF_SECONDS * 1000)), true);
  reach_start_prompt();
  guest_.screen().press({"Enter"});
  finish_run();
  const double reported = e2e::reported_seconds(guest_.screen().snapshot());
  EXPECT_EQ(guest_.answer_exit_prompt(), e2e::EXIT_NORMAL);
  expect_every_byte();
  const auto [gap, at] = printer_.longest_gap();
  char figures[128];
  if (GetParam().stops_at_xoff) {
    EXPECT_GE(reported, XOFF_SECONDS);
    EXPECT_GE(gap, XOFF_SECONDS / 2) << "the program did not stop at XOFF";
    std::snprintf(figures, sizeof figures,
                  "stopped at XOFF: nothing came for %.1f s from byte %zu; elapsed %.2f s", gap, at,
                  reported);
  } else {
    EXPECT_LT(gap, XOFF_SECONDS / 2) << "the driver now stops at XOFF";
    std::snprintf(
        figures, sizeof figures,
        "the driver sends on through XOFF (longest gap %.1f s), nothing lost; elapsed %.2f s", gap,
        reported);
  }
  RecordProperty(GetParam().device, figures);
}

INSTANTIATE_TEST_SUITE_P(Lab, SerialPrinterSendingXoff,
                         ::testing::Values(UART_LINE, ACM_LINE, USB_SERIAL_LINE), line_name);

// Unplugging a USB serial printer (its gadget unbound) mid-run.
class UnpluggedSerialPrinter : public SerialPrinterLab {};

TEST_P(UnpluggedSerialPrinter, IsADeviceFailureWithinSecondsNotAHang) {
  printer_.start(std::string("at=20000 unplug=") + GetParam().udc);
  reach_start_prompt();
  guest_.screen().press({"Enter"});
  ASSERT_TRUE(printer_.wait_for(20'000, 30s));
  const SteadyClock::time_point unplugged = SteadyClock::now();
  ASSERT_TRUE(guest_.screen().wait_for_text(e2e::EXIT_PROMPT, 20s))
      << guest_.screen().snapshot().dump();
  const double seconds = seconds_since(unplugged);
  EXPECT_LT(seconds, 3.0);
  const std::string message_row = guest_.screen().snapshot().row(15);
  bool device_message = false;
  for (const char* message : {"Device unavailable", "Device I/O error", "Device fault"}) {
    device_message = device_message || message_row == e2e::fatal_message_row(message, WRITE_FAILED);
  }
  EXPECT_TRUE(device_message) << guest_.screen().snapshot().dump();
  expect_failure(message_row, seconds);
}

INSTANTIATE_TEST_SUITE_P(Lab, UnpluggedSerialPrinter, ::testing::Values(ACM_LINE, USB_SERIAL_LINE),
                         line_name);

}  // namespace
}  // namespace lab

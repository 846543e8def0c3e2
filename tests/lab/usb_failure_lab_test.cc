// Printer failures on the kernel's usblp driver, met while a laser run of a
// long text is being sent: each ends the program with its message and code
// location, in the time its kind allows, with only bytes of the run before it
// on the printer. A stall that clears in time loses nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "tests/e2e/harness.h"
#include "tests/lab/guest.h"
#include "tests/lab/lab_dialogue.h"

namespace lab {
namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr char LONG_TEXT_FOLDER[] = "/tmp/long";
constexpr char WRITE_FAILED[] = "4000:0002";
constexpr char OPEN_FAILED[] = "4000:0001";
// The printer's status bytes: selected 0x10 and not in error 0x08 when all is well.
constexpr char PAPER_EMPTY[] = "0x38";
constexpr char NOT_SELECTED[] = "0x08";
constexpr char IN_ERROR[] = "0x10";
class UsbPrinterLab : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(guest_.booted());
    guest_.run(std::string("mkdir -p ") + LONG_TEXT_FOLDER + " && lab_printer text 250 100 > " +
               LONG_TEXT_FOLDER + "/KVELTARN.ASC");
  }

  // Starts the program on the USB printer and types the laser dialogue up to
  // the start prompt, without a feature.
  void reach_start_prompt() {
    guest_.start_program(LONG_TEXT_FOLDER, {{"LPT1", USB_PRINTER}});
    ASSERT_TRUE(guest_.screen().wait_for_text(MENU_PROMPT, 30s))
        << guest_.screen().snapshot().dump();
    e2e::reach_start_prompt(guest_.screen(), "y");
  }

  // Starts the run and waits for the exit prompt of a failure; the seconds
  // from the start to the prompt, or a negative number when none came.
  double start_run_until_failure(std::chrono::seconds timeout) {
    const SteadyClock::time_point start = SteadyClock::now();
    guest_.screen().press({"Enter"});
    if (!guest_.screen().wait_for_text(e2e::EXIT_PROMPT, timeout)) return -1;
    return seconds_since(start);
  }

  // The failure's rows under the running notice (the message, the printer's
  // row naming it with the given reason, or any, the prompt), the exit
  // status, and only bytes of the run before it on the printer; notes what
  // was seen.
  void expect_failure(const std::string& message, const std::string& location, double seconds,
                      const std::string& reason = "") {
    const e2e::Snapshot shot = guest_.screen().snapshot();
    const std::string printer_row = shot.row(17);
    const std::string named = std::string(USB_PRINTER) + ": ";
    EXPECT_TRUE(printer_row.starts_with(named)) << shot.dump();
    if (!reason.empty()) EXPECT_EQ(printer_row, named + reason) << shot.dump();
    const std::vector<std::string> rows = e2e::failure_rows(message, location, printer_row);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(shot.row(14 + static_cast<int>(i)), rows[i]) << shot.dump();
    }
    EXPECT_EQ(guest_.answer_exit_prompt(), e2e::EXIT_FATAL);
    note_failure(shot.row(15), seconds, expect_guest_file_begins(guest_, TAKEN_FILE, run_bytes()));
  }

  // Records the message row, the time and the bytes taken for the lab's line.
  void note_failure(const std::string& message_row, double seconds, std::size_t taken) {
    char figures[64];
    std::snprintf(figures, sizeof figures, "after %.1f s, exit 1, %zu bytes taken", seconds, taken);
    RecordProperty("shown", "\"" + message_row + "\" " + figures);
  }

  Guest guest_;
};

TEST_F(UsbPrinterLab, PaperEmptyWhileThePrinterStopsIsOutOfPaperWithinFiveSeconds) {
  guest_.start_usb_printer(std::string("at=3000 status=") + PAPER_EMPTY + " stop");
  reach_start_prompt();
  const double seconds = start_run_until_failure(20s);
  ASSERT_GE(seconds, 0) << guest_.screen().snapshot().dump();
  EXPECT_LT(seconds, 5.0);
  expect_failure("Out of paper", WRITE_FAILED, seconds, "The printer reports paper out");
}

struct StoppedPrinter {
  const char* name;
  std::string printer_options;
};

class UsbPrinterThatStops : public UsbPrinterLab,
                            public ::testing::WithParamInterface<StoppedPrinter> {};

TEST_P(UsbPrinterThatStops, IsADeviceTimeoutAfterTheNoProgressTimeOut) {
  guest_.start_usb_printer(GetParam().printer_options);
  reach_start_prompt();
  const double seconds = start_run_until_failure(std::chrono::seconds(90));
  ASSERT_GE(seconds, 0) << guest_.screen().snapshot().dump();
  EXPECT_GE(seconds, NO_PROGRESS_SECONDS);
  EXPECT_LT(seconds, NO_PROGRESS_SECONDS + SLACK_SECONDS);
  expect_failure("Device timeout", WRITE_FAILED, seconds);
}

INSTANTIATE_TEST_SUITE_P(
    Lab, UsbPrinterThatStops,
    ::testing::Values(
        StoppedPrinter{"NotSelected", std::string("at=3000 status=") + NOT_SELECTED + " stop"},
        StoppedPrinter{"InError", std::string("at=3000 status=") + IN_ERROR + " stop"},
        StoppedPrinter{"SimplyStopped", "at=3000 stop"}),
    [](const ::testing::TestParamInfo<StoppedPrinter>& info) {
      return std::string(info.param.name);
    });

TEST_F(UsbPrinterLab, UnpluggedMidRunIsADeviceFailureNotAHang) {
  guest_.start_usb_printer(std::string("at=20000 unplug=") + GADGET_UDC);
  reach_start_prompt();
  const double seconds = start_run_until_failure(20s);
  ASSERT_GE(seconds, 0) << guest_.screen().snapshot().dump();
  const std::string message_row = guest_.screen().snapshot().row(15);
  bool device_message = false;
  for (const char* message : {"Device unavailable", "Device I/O error", "Device fault"}) {
    device_message = device_message || message_row == e2e::fatal_message_row(message, WRITE_FAILED);
  }
  EXPECT_TRUE(device_message) << guest_.screen().snapshot().dump();
  EXPECT_EQ(guest_.answer_exit_prompt(), e2e::EXIT_FATAL);
  note_failure(message_row, seconds, expect_guest_file_begins(guest_, TAKEN_FILE, run_bytes()));
}

TEST_F(UsbPrinterLab, NoUsbPrinterIsDeviceUnavailable) {
  guest_.run(std::string("echo > ") + GADGET_UDC + "; while [ -e " + USB_PRINTER +
             " ]; do sleep 0.05; done");
  guest_.start_usb_printer();
  reach_start_prompt();
  const double seconds = start_run_until_failure(20s);
  ASSERT_GE(seconds, 0) << guest_.screen().snapshot().dump();
  expect_failure("Device unavailable", OPEN_FAILED, seconds, "No such file or directory");
}

// A whole laser run; every byte of it and the printed report on the
// printer, and the exit status 0.
class UsbPrinterThatStalls : public UsbPrinterLab {
 protected:
  // Stops the clock at the reminder and ends at the report's prompt.
  void finish_run() {
    ASSERT_TRUE(guest_.screen().wait_for_text(REMINDER, 120s)) << guest_.screen().snapshot().dump();
    guest_.screen().press({"Space"});
    ASSERT_TRUE(guest_.screen().wait_for_text(CONTINUE_PROMPT, 60s))
        << guest_.screen().snapshot().dump();
  }

  // The run, then the report, whose last byte is a form feed: bytes the
  // printer's side has not read yet still come (a transfer the program's end
  // cut off would never come).
  void expect_every_byte() {
    const std::string expected = run_bytes();
    const bool report_came = guest_.wait_for_usb_printer(expected.size() + 1, 30s);
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!guest_.report_ended(TAKEN_FILE) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(500ms);
    }
    const std::size_t size = guest_.file_size(TAKEN_FILE);
    EXPECT_TRUE(report_came) << "only " << size << " bytes arrived";
    EXPECT_EQ(guest_.file_md5(TAKEN_FILE, expected.size()), md5_of(expected)) << "the run differs";
    EXPECT_TRUE(guest_.report_ended(TAKEN_FILE)) << "the report's last bytes are missing";
    RecordProperty("bytes", std::to_string(size));
  }
};

TEST_F(UsbPrinterThatStalls, StallThatClearsBeforeTheTimeOutLosesNothing) {
  guest_.start_usb_printer("at=40000 pause=8000");
  reach_start_prompt();
  guest_.screen().press({"Enter"});
  finish_run();
  EXPECT_EQ(guest_.answer_exit_prompt(), e2e::EXIT_NORMAL);
  expect_every_byte();
}

TEST_F(UsbPrinterThatStalls, SlowPrinterWithASmallMemoryFinishesTheLaserRunWithEveryByte) {
  // 200 characters a second and 2 KB of memory: each transfer is taken
  // slowly, so the no-progress time-out must see the bytes the printer
  // takes, not only whole writes. The normal letter's run takes some 3.5 minutes.
  const std::string& expected = reference_bytes();
  ASSERT_FALSE(expected.empty());
  guest_.start_usb_printer("memory=2048 rate=200");
  guest_.start_program("/lab", stepped_run_environment(USB_PRINTER));
  ASSERT_TRUE(guest_.screen().wait_for_text(MENU_PROMPT, 30s)) << guest_.screen().snapshot().dump();
  const auto start = SteadyClock::now();
  run_laser_measurement(guest_.screen(), 600s);
  EXPECT_EQ(guest_.answer_exit_prompt(60s), e2e::EXIT_NORMAL) << guest_.screen().snapshot().dump();
  guest_.wait_for_usb_printer(expected.size(), 120s);
  expect_guest_file(guest_, TAKEN_FILE, expected);
  char figures[64];
  std::snprintf(figures, sizeof figures, "%zu bytes in %.0f s, %s", guest_.file_size(TAKEN_FILE),
                seconds_since(start), HasFailure() ? "FAILED" : "no time-out");
  RecordProperty(USB_PRINTER, figures);
}

TEST_F(UsbPrinterThatStalls, EndOfTheProgramWaitsForTheLastTransfer) {
  // Two requests on the printer's side, and from the printed report on a
  // printer that reads 100 bytes a second: each request stays full for a
  // while, so the report's last write is still in flight, waiting for one,
  // when the program reaches its end.
  guest_.run(std::string("echo > ") + GADGET_UDC + "; rm " + GADGET_CONFIGURATION +
             "/printer.lp; " + "echo 2 > " + GADGET_FUNCTION + "/q_len; ln -s " + GADGET_FUNCTION +
             " " + GADGET_CONFIGURATION + "/; echo dummy_udc.0 > " + GADGET_UDC +
             "; while [ ! -e " + USB_PRINTER + " ]; do sleep 0.05; done");
  guest_.start_usb_printer("at=" + std::to_string(run_bytes().size()) + " rate=100");
  reach_start_prompt();
  guest_.screen().press({"Enter"});
  finish_run();
  const auto key = std::chrono::steady_clock::now();
  EXPECT_EQ(guest_.answer_exit_prompt(60s), e2e::EXIT_NORMAL);
  char waited[32];
  std::snprintf(waited, sizeof waited, "%.1f s", seconds_since(key));
  RecordProperty("end after the last key", waited);
  expect_every_byte();
}

}  // namespace
}  // namespace lab

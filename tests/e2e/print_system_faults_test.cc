// The print system under faults, in a real terminal: an IPP printer
// (Debian's ippeveprinter) that is busy with another job or takes no raw
// document, and a CUPS queue whose printer cannot be reached.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <regex>
#include <thread>

#include "testing/ipp_printer_process.h"
#include "testing/loopback_listener.h"
#include "testing/print_server_process.h"
#include "tests/e2e/harness.h"

namespace e2e {
namespace {

using kveltar::IppPrinterProcess;
using kveltar::LoopbackListener;
using kveltar::PrintServerProcess;

// The failure points of a printer that fails at the first byte, at the
// run's first byte once an earlier job was printed, and while the program
// waits for the key.
constexpr char START_FAILED[] = "4000:0001";
constexpr char RUN_FAILED[] = "4000:0002";
constexpr char WATCH_FAILED[] = "4000:0005";
// The first rows of a failure at the start key and below the reminder.
constexpr int START_FAILURE_ROW = 14;
constexpr int REMINDER_ROW = 15;
constexpr auto NO_PROGRESS_TIMEOUT = 30s;
// What the socket backend says while it cannot reach its printer.
constexpr char UNREACHABLE_MESSAGE[] = "The printer may not exist or is unavailable at this time.";

// A row as the screen shows it: 80 columns a line.
std::vector<std::string> screen_lines(const std::string& row) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < row.size(); start += 80)
    lines.push_back(row.substr(start, 80));
  return lines;
}

// The rows of a failure: `first`, the message row, an empty row, the
// printer's row and the exit prompt.
std::vector<std::string> failure_rows(const std::string& first, const std::string& message,
                                      const std::string& location, const std::string& row) {
  std::vector<std::string> rows{first, fatal_message_row(message, location), ""};
  for (const std::string& line : screen_lines(row)) rows.push_back(line);
  rows.insert(rows.end(), {"", EXIT_PROMPT});
  return rows;
}

// The print script of a printer whose every job takes the seconds given:
// each document is kept in `printed` of the folder, one after the other.
std::string printing_for(const ScratchDir& dir, int seconds) {
  return "#!/bin/sh\ncat \"$1\" >>'" + (dir.path() / "printed").string() + "'\nsleep " +
         std::to_string(seconds) + "\n";
}

class IppPrinterFaults : public ProgramTest {
 protected:
  void SetUp() override {
    if (!IppPrinterProcess::available()) GTEST_SKIP() << "ippeveprinter and dbus-daemon are needed";
  }
  // The dialogue with Esc, E as the special feature, whose job is printing
  // at the start prompt.
  void reach_start_prompt_with_a_feature() {
    answer("1", "make and model: ");
    answer("Model", "Is this a Laser Printer? (Y/N) ");
    answer("n", "Press [Ins] key for ASCII 0.");
    terminal_.press({"M-E"});
    ASSERT_TRUE(terminal_.wait_for_text("[ 27 ][ 69 ]")) << terminal_.snapshot().dump();
    terminal_.press({"End"});
    answer("Emphasized", START_PROMPT_END);
  }
};

// A printer busy with the feature's job at the start key, and with the
// run's job at the report, is asked again until it takes each: the whole
// run, every job printed.
TEST_F(IppPrinterFaults, BusyPrinterIsAskedAgainUntilItTakesTheJob) {
  IppPrinterProcess printer({.print_script = printing_for(dir_, 3)});
  start(printer.uri(), {}, normal_letter());
  ASSERT_TRUE(terminal_.wait_for_text("Select printer speed test data file: "));
  ASSERT_NO_FATAL_FAILURE(reach_start_prompt_with_a_feature());
  start_run();
  const Snapshot report = stop_run();
  EXPECT_NE(report.dump().find("Elapsed time"), std::string::npos) << report.dump();
  leave_report();
  // The feature's codes, the run's letter, the report and its form feed,
  // once the report's job has printed.
  std::string printed;
  for (int wait = 0; wait < 100 && !printed.ends_with('\f'); ++wait) {
    std::this_thread::sleep_for(100ms);
    printed = dir_.read("printed");
  }
  EXPECT_TRUE(printed.starts_with("\033E")) << printed;
  EXPECT_NE(printed.find("QUILLMARSH & ODDENBY LTD."), std::string::npos) << printed;
  EXPECT_NE(printed.find("Throughput report for: [Model]"), std::string::npos) << printed;
  EXPECT_TRUE(printed.ends_with('\f')) << printed;
}

// Busy for longer than the no-progress time-out: "Device timeout" at the
// start key, with the printer's words.
TEST_F(IppPrinterFaults, PrinterBusyForTheTimeOutTimesOut) {
  IppPrinterProcess printer({.print_script = printing_for(dir_, 120)});
  start(printer.uri(), {}, normal_letter());
  ASSERT_TRUE(terminal_.wait_for_text("Select printer speed test data file: "));
  ASSERT_NO_FATAL_FAILURE(reach_start_prompt_with_a_feature());
  terminal_.press({"Enter"});
  const auto started = std::chrono::steady_clock::now();
  expect_end(START_FAILURE_ROW,
             failure_rows("", "Device timeout", RUN_FAILED,
                          printer.uri() + " was busy for 30 s: Currently printing another job."),
             EXIT_FATAL, NO_PROGRESS_TIMEOUT + 15s);
  EXPECT_GE(std::chrono::steady_clock::now() - started, NO_PROGRESS_TIMEOUT);
}

// A printer that lists application/octet-stream only to tell PDF and PWG
// raster apart takes no raw document: refused at the first byte.
TEST_F(IppPrinterFaults, PdfOnlyPrinterTakesNoRawDocument) {
  IppPrinterProcess printer({.formats = "application/pdf,image/pwg-raster"});
  start(printer.uri());
  reach_start_prompt();
  terminal_.type("\rx");
  expect_end(START_FAILURE_ROW,
             failure_rows(
                 "", "Device unavailable", START_FAILED,
                 printer.uri() + " takes no raw document, only: application/pdf, image/pwg-raster"),
             EXIT_FATAL, 5s);
}

// A queue whose socket backend finds its printer refusing connections.
class QueueFaults : public ProgramTest {
 protected:
  void SetUp() override {
    if (!PrintServerProcess::available()) GTEST_SKIP() << "the print scheduler must start as root";
    server_ = std::make_unique<PrintServerProcess>(PrintServerProcess::Options{
        .queues = {{"dead", "socket://127.0.0.1:" + std::to_string(refusing_.port())}},
        .backends = {}});
  }

  // Waits until the backend has told the server it cannot reach the printer.
  bool wait_for_the_backends_message(std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (server_->printer_message("dead") != UNREACHABLE_MESSAGE) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(100ms);
    }
    return true;
  }

  LoopbackListener refusing_{{.listening = false}};
  std::unique_ptr<PrintServerProcess> server_;
};

// The backend retries and says so only in the printer's message; the run
// ends once that has lasted the no-progress time-out, with no figures. An
// operator's language of his own changes nothing: the job asks the backend
// for English.
TEST_F(QueueFaults, UnreachablePrinterTimesOut) {
  start("cups:dead", {{"CUPS_SERVER", server_->server()}, {"LC_ALL", "de_DE.UTF-8"}},
        normal_letter());
  reach_start_prompt();
  start_run();
  const auto reminder_at = std::chrono::steady_clock::now();
  ASSERT_TRUE(terminal_.wait_for_text(EXIT_PROMPT, NO_PROGRESS_TIMEOUT + 20s))
      << terminal_.snapshot().dump() << server_->log();
  EXPECT_GE(std::chrono::steady_clock::now() - reminder_at, NO_PROGRESS_TIMEOUT);
  EXPECT_EQ(terminal_.snapshot().dump().find("Elapsed time"), std::string::npos);
  expect_end(REMINDER_ROW,
             failure_rows(STOP_REMINDER, "Device timeout", WATCH_FAILED,
                          "The printer cannot be reached (\"The printer may not exist or is "
                          "unavailable at this time.\") for 30 s"),
             EXIT_FATAL);
}

// The key pressed while the backend says it cannot reach the printer, long
// before the time-out: nothing was printed, so the run ends with "Device
// timeout" and the backend's message, how long the looks saw it in the
// row (none where a machine under load made the looks see it late), and
// no figures.
TEST_F(QueueFaults, KeyWhileThePrinterCannotBeReachedGivesNoFigures) {
  start("cups:dead", {{"CUPS_SERVER", server_->server()}, {"LC_ALL", "de_DE.UTF-8"}},
        normal_letter());
  reach_start_prompt();
  start_run();
  const auto reminder_at = std::chrono::steady_clock::now();
  ASSERT_TRUE(wait_for_the_backends_message(20s)) << server_->log();
  std::this_thread::sleep_for(2s);  // the program's looks, every 0.5 s, count the stall meanwhile
  const auto key_at = std::chrono::steady_clock::now();
  terminal_.press({"Space"});
  ASSERT_TRUE(terminal_.wait_for_text(EXIT_PROMPT, 10s)) << terminal_.snapshot().dump();
  const auto ended_at = std::chrono::steady_clock::now();
  EXPECT_LT(ended_at - reminder_at, NO_PROGRESS_TIMEOUT);
  EXPECT_LT(ended_at - key_at, 5s);
  const Snapshot shot = terminal_.snapshot();
  EXPECT_EQ(shot.dump().find("Elapsed time"), std::string::npos) << shot.dump();
  const std::string row = shot.row(REMINDER_ROW + 3) + shot.row(REMINDER_ROW + 4);
  const std::regex stalled_row(
      R"(The printer cannot be reached \("The printer may not exist or is )"
      R"(unavailable at this time\."\)( for [1-9][0-9]? s)?)");
  EXPECT_TRUE(std::regex_match(row, stalled_row)) << shot.dump();
  expect_end(REMINDER_ROW, failure_rows(STOP_REMINDER, "Device timeout", WATCH_FAILED, row),
             EXIT_FATAL);
}

}  // namespace
}  // namespace e2e

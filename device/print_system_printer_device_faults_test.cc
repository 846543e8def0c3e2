// Tests of the printer behind the print system under faults: an IPP
// printer (Debian's ippeveprinter) busy with another job or printing only
// page formats, and a queue of a private scheduler whose printer cannot be
// reached.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "device/print_system_printer_device.h"
#include "device/wait_hook.h"
#include "testing/ipp_printer_process.h"
#include "testing/loopback_listener.h"
#include "testing/print_server_process.h"

namespace kveltar::device {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

// Short times, so that the tests see a time-out within seconds.
constexpr PrintSystemPrinterDevice::Timeouts QUICK{2s, 2s, 50ms};

// A print command whose every job takes the seconds given.
std::string printing_for(int seconds) {
  return "#!/bin/sh\nexec sleep " + std::to_string(seconds) + "\n";
}

// The printer named by its URI, with the user server unused.
PrintSystemPrinterDevice device(const std::string& name,
                                PrintSystemPrinterDevice::Timeouts timeouts) {
  return PrintSystemPrinterDevice(name, {"127.0.0.1", 631}, timeouts);
}

class IppPrinterFaultsTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!IppPrinterProcess::available()) GTEST_SKIP() << "ippeveprinter and dbus-daemon are needed";
  }
  // One job printed: the printer is busy with it for as long as its command runs.
  static void print_a_job(PrintSystemPrinterDevice& printer) {
    ASSERT_EQ(printer.open(), std::nullopt) << printer.failure_row();
    ASSERT_EQ(printer.write_bytes("\x1b"
                                  "E"),
              std::nullopt)
        << printer.failure_row();
    ASSERT_EQ(printer.flush(), std::nullopt) << printer.failure_row();
  }
};

// The next job waits for the printer to finish the last, the program's
// wait hook running meanwhile.
TEST_F(IppPrinterFaultsTest, BusyPrinterIsAskedAgainUntilItTakesTheJob) {
  IppPrinterProcess ipp_printer({.print_script = printing_for(3)});
  PrintSystemPrinterDevice printer = device(ipp_printer.uri(), {10s, 2s, 50ms});
  print_a_job(printer);
  int hook_runs = 0;
  const auto previous = set_wait_hook([&hook_runs] { ++hook_runs; });
  const auto started = std::chrono::steady_clock::now();
  const auto failure = printer.write_bytes("text\r\n");
  const auto waited = std::chrono::steady_clock::now() - started;
  set_wait_hook(previous);
  EXPECT_EQ(failure, std::nullopt) << printer.failure_row();
  EXPECT_EQ(printer.flush(), std::nullopt) << printer.failure_row();
  EXPECT_GE(waited, 1s) << "asked again at least once";
  EXPECT_LT(waited, 10s);
  EXPECT_GE(hook_runs, 10) << "the hook runs every 50 ms of the wait";
}

TEST_F(IppPrinterFaultsTest, PrinterBusyForTheNoProgressTimeTimesOut) {
  IppPrinterProcess ipp_printer({.print_script = printing_for(60)});
  PrintSystemPrinterDevice printer = device(ipp_printer.uri(), QUICK);
  print_a_job(printer);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(printer.write_bytes("text\r\n"), DeviceFailure::TIMEOUT);
  const auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_GE(waited, QUICK.no_progress);
  EXPECT_LT(waited, QUICK.no_progress + 2s);
  EXPECT_EQ(printer.failure_row(),
            ipp_printer.uri() + " was busy for 2 s: Currently printing another job.");
}

TEST_F(IppPrinterFaultsTest, PrinterOfPageFormatsAloneTakesNoRawDocument) {
  const struct {
    std::string formats;
    std::string row;  // after the URI; empty when the printer is opened
  } cases[] = {
      {"application/pdf,image/pwg-raster",
       " takes no raw document, only: application/pdf, image/pwg-raster"},
      {"image/urf", " takes no raw document, only: image/urf"},
      {"application/vnd.cups-raw,application/pdf", ""},
  };
  for (const auto& test : cases) {
    IppPrinterProcess ipp_printer({.formats = test.formats});
    PrintSystemPrinterDevice printer = device(ipp_printer.uri(), QUICK);
    const auto failure = printer.open();
    if (test.row.empty()) {
      EXPECT_EQ(failure, std::nullopt) << test.formats << ": " << printer.failure_row();
    } else {
      EXPECT_EQ(failure, DeviceFailure::UNAVAILABLE) << test.formats;
      EXPECT_EQ(printer.failure_row(), ipp_printer.uri() + test.row);
    }
  }
}

// The socket backend to a port that refuses connections retries with no
// reason set, only the printer's message saying why.
TEST(PrintSystemQueueFaults, UnreachablePrinterTimesOutWithTheBackendsMessage) {
  if (!PrintServerProcess::available()) GTEST_SKIP() << "the print scheduler must start as root";
  const LoopbackListener refusing({.listening = false});
  const PrintServerProcess server(
      {.queues = {{"dead", "socket://127.0.0.1:" + std::to_string(refusing.port())}},
       .backends = {}});
  PrintSystemPrinterDevice printer("cups:dead", {"127.0.0.1", server.port()}, QUICK);
  ASSERT_EQ(printer.open(), std::nullopt) << printer.failure_row();
  ASSERT_EQ(printer.write_bytes("text\r\n"), std::nullopt) << printer.failure_row();
  ASSERT_EQ(printer.flush(), std::nullopt) << printer.failure_row();
  std::optional<DeviceFailure> failure;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!failure && std::chrono::steady_clock::now() < deadline) {
    failure = printer.watch();
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(failure, DeviceFailure::TIMEOUT) << server.log();
  EXPECT_EQ(printer.failure_row(),
            "The printer cannot be reached (\"The printer may not exist or is unavailable at "
            "this time.\") for 2 s");
}

}  // namespace
}  // namespace kveltar::device

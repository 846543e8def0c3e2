// A printer that fails while the operator waits for its horn: the whole
// text has been handed over (it waits in the socket, the line or the
// printer's memory), the reminder is on the screen, and the printer goes
// away or stops. The program sees it while it waits for the key and ends
// the run there, below the reminder, with the failure's message and no
// figures of a text the printer never printed.
#include <chrono>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "tests/e2e/harness.h"

namespace e2e {
namespace {

using SteadyClock = std::chrono::steady_clock;

// The failure point of a printer that fails while the program waits for the key.
constexpr char WATCH_FAILED[] = "4000:0005";
// The row of the reminder after the normal-width dialogue.
constexpr int REMINDER_ROW = 15;
// What the printer takes before it fails: about half the letter.
constexpr std::size_t TAKEN_BEFORE_FAILING = 2000;
constexpr auto NO_PROGRESS_TIMEOUT = 30s;

// The bytes of an ordinary run of the text without a feature: its lines as
// the file holds them (up to Ctrl-Z), then the bell's line.
std::string run_bytes(const std::string& text) {
  return text.substr(0, text.find('\x1a')) + "\a\r\n";
}

// The seconds since a moment.
double seconds_since(SteadyClock::time_point moment) {
  return std::chrono::duration<double>(SteadyClock::now() - moment).count();
}

class PrinterWatch : public ProgramTest {
 protected:
  // The normal letter's run started on the printer; returns once the
  // reminder is on the screen.
  void run_letter(const std::string& lpt1) {
    start(lpt1, {}, normal_letter());
    reach_start_prompt();
    start_run();
  }

  // The run's end below the reminder: the message row, the exit prompt, no
  // report; the seconds from `since` until the exit prompt showed.
  double expect_failure_below_the_reminder(const std::string& message, const std::string& row,
                                           SteadyClock::time_point since,
                                           std::chrono::milliseconds timeout = 10s) {
    const bool ended = terminal_.wait_for_text(EXIT_PROMPT, timeout);
    const double seconds = seconds_since(since);
    EXPECT_TRUE(ended) << "no failure after " << seconds << " s\n" << terminal_.snapshot().dump();
    EXPECT_EQ(terminal_.snapshot().dump().find("Elapsed time"), std::string::npos)
        << terminal_.snapshot().dump();
    expect_end(REMINDER_ROW,
               {STOP_REMINDER, fatal_message_row(message, WATCH_FAILED), "", row, "", EXIT_PROMPT},
               EXIT_FATAL);
    return seconds;
  }
};

struct GoneNetworkPrinter {
  const char* name;
  TcpPrinter::Then then;
  const char* reason;
};

void PrintTo(const GoneNetworkPrinter& printer, std::ostream* out) { *out << printer.name; }

class NetworkPrinterThatGoes : public PrinterWatch,
                               public ::testing::WithParamInterface<GoneNetworkPrinter> {};

// A network printer reading 1,000 bytes a second through a 1 KiB window:
// the letter is in the socket at once, the reminder shows, and at byte
// 2,000 the printer resets the connection or closes it.
TEST_P(NetworkPrinterThatGoes, EndsTheRunWhileTheProgramWaitsForTheKey) {
  TcpPrinter printer(TAKEN_BEFORE_FAILING, GetParam().then, 1000);
  const SteadyClock::time_point started = SteadyClock::now();
  run_letter(printer.address());
  const double seconds = expect_failure_below_the_reminder(
      "Device fault", printer.address() + ": " + GetParam().reason, started);
  std::printf("%s: the failure showed %.1f s after the start\n", GetParam().name, seconds);
  EXPECT_EQ(printer.bytes(), normal_letter().substr(0, TAKEN_BEFORE_FAILING));
}

INSTANTIATE_TEST_SUITE_P(
    Watch, NetworkPrinterThatGoes,
    ::testing::Values(GoneNetworkPrinter{"Reset", TcpPrinter::Then::RESET,
                                         "The printer closed or reset the connection"},
                      GoneNetworkPrinter{"Close", TcpPrinter::Then::CLOSE,
                                         "The printer closed or reset the connection"}),
    [](const auto& info) { return std::string(info.param.name); });

// The emulated printer takes the whole run and then hangs its line up.
TEST_F(PrinterWatch, PrinterLineThatHangsUpEndsTheRunWhileTheProgramWaitsForTheKey) {
  const std::string run = run_bytes(normal_letter());
  EmulatedPrinter printer(dir_, {"--hang-up-after", std::to_string(run.size())});
  const SteadyClock::time_point started = SteadyClock::now();
  run_letter(printer.device());
  expect_failure_below_the_reminder("Device fault", printer.device() + ": The line hung up",
                                    started);
  EXPECT_EQ(printer.bytes(), run);
}

// A network printer that stops reading at byte 2,000 and holds the
// connection open: the bytes in the socket stay unacknowledged, and some
// 30 s later the run ends with a time-out, still before any key.
TEST_F(PrinterWatch, NetworkPrinterThatStopsReadingTimesOutWhileTheProgramWaitsForTheKey) {
  TcpPrinter printer(TAKEN_BEFORE_FAILING, TcpPrinter::Then::HOLD, 1000);
  run_letter(printer.address());
  const SteadyClock::time_point reminder_at = SteadyClock::now();
  const double seconds = expect_failure_below_the_reminder(
      "Device timeout", printer.address() + ": The printer took no byte for 30 s", reminder_at,
      NO_PROGRESS_TIMEOUT + 30s);
  std::printf("timed out %.1f s after the reminder\n", seconds);
  EXPECT_GE(seconds, std::chrono::duration<double>(NO_PROGRESS_TIMEOUT).count());
  EXPECT_EQ(printer.bytes(), normal_letter().substr(0, TAKEN_BEFORE_FAILING));
}

}  // namespace
}  // namespace e2e

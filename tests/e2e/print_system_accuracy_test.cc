// Accuracy through the print system, for bench/run: the program's elapsed
// time through a queue of a private print scheduler to the printer emulator
// on its socket, side by side with the same bytes sent by `lp -o raw` to a
// queue of the same server, each against the printer's own time from its
// first byte to its horn. The print system's own delay is what `lp` adds to
// the printer's time from the submission to the horn; the program may add
// that delay and 1 % + 20 ms. The real clock throughout.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <memory>

#include "testing/print_server_process.h"
#include "tests/e2e/accuracy_row.h"
#include "tests/e2e/harness.h"

namespace e2e {
namespace {

using kveltar::PrintServerProcess;

struct PrintSystemCase {
  const char* name;
  std::vector<std::string> printer;  // the emulator's options
};

void PrintTo(const PrintSystemCase& measured, std::ostream* out) { *out << measured.name; }

// The print system's name of the emulator on its socket: "socket://127.0.0.1:PORT".
std::string socket_uri(const EmulatedPrinter& printer) {
  std::string uri = printer.device();
  return uri.replace(0, uri.find("://"), "socket");
}

// Seconds since local midnight now, as the horn line's time of day counts them.
double time_of_day_now() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  const double fraction =
      std::chrono::duration<double>(now - std::chrono::system_clock::from_time_t(seconds)).count();
  return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + fraction;
}

// The time of day of a horn line, "HH:MM:SS.uuuuuu horn: ...", in seconds since midnight.
double horn_time_of_day(const std::string& line) {
  int hours = 0;
  int minutes = 0;
  double seconds = 0;
  std::sscanf(line.c_str(), "%d:%d:%lf", &hours, &minutes, &seconds);
  return hours * 3600.0 + minutes * 60.0 + seconds;
}

// The bytes of an ordinary run of the text without a feature: its lines as
// the file holds them (up to Ctrl-Z), then the bell's line.
std::string run_bytes(const std::string& text) {
  return text.substr(0, text.find('\x1a')) + "\a\r\n";
}

class PrintSystemAccuracy : public ProgramTest,
                            public ::testing::WithParamInterface<PrintSystemCase> {
 protected:
  // The emulator with the case's options, its horn heard here.
  std::unique_ptr<EmulatedPrinter> printer(HornListener& horn) {
    std::vector<std::string> options = horn.emulator_options();
    options.insert(options.end(), {"--listen", "0"});
    options.insert(options.end(), GetParam().printer.begin(), GetParam().printer.end());
    return std::make_unique<EmulatedPrinter>(dir_, options);
  }
};

TEST_P(PrintSystemAccuracy, ReportedTimeIsThePrintersTimeAndThePrintSystemsDelay) {
  if (!PrintServerProcess::available()) GTEST_SKIP() << "the print scheduler must start as root";
  ScratchDir lp_dir;
  HornListener lp_horn(lp_dir);
  HornListener program_horn(dir_);
  const auto lp_printer = printer(lp_horn);
  const auto program_printer = printer(program_horn);
  PrintServerProcess server(PrintServerProcess::Options{
      .queues = {{"lp", socket_uri(*lp_printer)}, {"kv", socket_uri(*program_printer)}},
      .backends = {}});

  // The same bytes by lp: from the submission to the horn.
  const std::string bytes = run_bytes(normal_letter());
  lp_dir.write("run.prn", bytes);
  const double submitted = time_of_day_now();
  ASSERT_EQ(
      server.run_client({"lp", "-o", "raw", "-d", "lp", (lp_dir.path() / "run.prn").string()}), 0);
  const std::optional<double> lp_printer_seconds = lp_horn.wait(120s);
  ASSERT_TRUE(lp_printer_seconds) << "no horn from the lp job\n" << server.log();
  const double lp_seconds = horn_time_of_day(lp_horn.last_line()) - submitted;
  const double delay = lp_seconds - *lp_printer_seconds;

  // The program through the queue, stopped at the horn.
  start("cups:kv", {{"CUPS_SERVER", server.server()}}, normal_letter());
  reach_start_prompt();
  Timing timing;
  {
    Operator watcher(terminal_, program_horn);
    terminal_.press({"Enter"});
    const std::optional<double> printer_seconds = watcher.printer_seconds();
    ASSERT_TRUE(printer_seconds) << "no horn from the program's job\n" << server.log();
    timing.printer_seconds = *printer_seconds;
  }
  timing.reported_seconds = reported_seconds(wait_for_report());
  leave_report();

  const double allowed = delay + timing.allowed();
  const bool within = timing.error() <= allowed;
  std::printf(
      "| %-22s | lp %7.3f s, printer %7.3f s, delay %+.3f s | printer %7.3f | reported %7.2f "
      "| error %+.3f s | allowed %.3f s | %s |\n",
      GetParam().name, lp_seconds, *lp_printer_seconds, delay, timing.printer_seconds,
      timing.reported_seconds, timing.error(), allowed, within ? "within" : "OUTSIDE");
  EXPECT_TRUE(within);
}

// Left out of the test run (it judges the speed, not the behaviour): bench/run runs it.
INSTANTIATE_TEST_SUITE_P(DISABLED_Table, PrintSystemAccuracy,
                         ::testing::Values(PrintSystemCase{"queue, 1000 cps", {"--rate", "1000"}},
                                           PrintSystemCase{"queue, 10000 cps", {"--rate", "10000"}},
                                           PrintSystemCase{"queue, 100000 cps",
                                                           {"--rate", "100000"}},
                                           PrintSystemCase{"queue, 20 ppm laser",
                                                           {"--printer", "laser", "--ppm", "20"}}),
                         [](const auto& info) { return std::to_string(info.index); });

}  // namespace
}  // namespace e2e

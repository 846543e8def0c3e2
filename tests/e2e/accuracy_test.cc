// Accuracy end to end: the program's elapsed time against the emulated
// printer's own time from its first byte to its horn, with an automated
// operator who stops the clock at the horn. The real clock throughout.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>

#include "tests/e2e/accuracy_row.h"
#include "tests/e2e/harness.h"

namespace e2e {
namespace {

enum class PrinterKind { PSEUDO_TERMINAL, SOCKET };

struct AccuracyCase {
  PrinterKind kind;
  double rate;
  std::uint64_t buffer;
  const char* sample = "KVELTARN.ASC";  // the sample text printed, as the normal-width letter
};

std::string kind_name(PrinterKind kind) {
  return kind == PrinterKind::PSEUDO_TERMINAL ? "pseudo-terminal" : "socket";
}

// How a case shows in test names and failures: "socket 5000 cps, buffer 4096".
void PrintTo(const AccuracyCase& measured, std::ostream* out) {
  *out << kind_name(measured.kind) << " " << measured.rate << " cps, buffer " << measured.buffer;
}

struct AccuracyRow {
  AccuracyCase measured;
  Timing timing;
};

std::string sample_text(const std::string& name) {
  std::ifstream in(std::filesystem::path(KVELTAR_DATA_DIR) / name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

class Accuracy : public ProgramTest {
 protected:
  // One whole measurement of the case's sample text on an ordinary printer
  // with no special feature, stopped by the automated operator.
  AccuracyRow measure(const AccuracyCase& measured) {
    AccuracyRow row{measured, {}};
    std::unique_ptr<HornListener> horn;
    std::unique_ptr<EmulatedPrinter> pty_printer;
    std::unique_ptr<PacedSocketPrinter> socket_printer;
    std::string lpt1;
    if (measured.kind == PrinterKind::PSEUDO_TERMINAL) {
      horn = std::make_unique<HornListener>(dir_);
      std::vector<std::string> options = horn->emulator_options();
      options.insert(options.end(), {"--rate", std::to_string(static_cast<long>(measured.rate)),
                                     "--buffer", std::to_string(measured.buffer)});
      pty_printer = std::make_unique<EmulatedPrinter>(dir_, options);
      lpt1 = pty_printer->device();
    } else {
      horn = std::make_unique<HornListener>();
      socket_printer = std::make_unique<PacedSocketPrinter>(measured.rate, measured.buffer, *horn);
      lpt1 = socket_printer->address();
    }
    start(lpt1, {}, sample_text(measured.sample));
    reach_start_prompt();
    {
      Operator watcher(terminal_, *horn);
      terminal_.press({"Enter"});
      const std::optional<double> printer = watcher.printer_seconds();
      EXPECT_TRUE(printer) << "no horn";
      row.timing.printer_seconds = printer.value_or(0);
    }
    row.timing.reported_seconds = reported_seconds(wait_for_report());
    leave_report();
    return row;
  }
};

// One line of the table: printer, rate, buffer, printer time, reported time, error.
std::string table_line(const AccuracyRow& row) {
  char line[64];
  std::snprintf(line, sizeof line, "| %-15s | %7.0f | %6llu ", kind_name(row.measured.kind).c_str(),
                row.measured.rate, static_cast<unsigned long long>(row.measured.buffer));
  return line + timing_columns(row.timing);
}

class AccuracyAtRate : public Accuracy, public ::testing::WithParamInterface<AccuracyCase> {};

// The name of a case: printer, rate, buffer, e.g. "Pty2000cpsBuffer4096".
std::string case_name(const ::testing::TestParamInfo<AccuracyCase>& info) {
  return std::string(info.param.kind == PrinterKind::PSEUDO_TERMINAL ? "Pty" : "Socket") +
         std::to_string(static_cast<long>(info.param.rate)) + "cpsBuffer" +
         std::to_string(info.param.buffer);
}

// A few points of the table, run with every test: the wide-carriage letter
// (8,112 bytes) at rates whose runs last some 7 to 8 seconds, so that the
// allowance (80 to 100 ms) covers the delays of a busy machine between the
// horn, the operator's key and the program's clock (up to some 75 ms seen
// with twice as many runnable tasks as cores). bench/run has the short runs.
TEST_P(AccuracyAtRate, ReportedTimeIsThePrintersTimeToItsHorn) {
  const AccuracyRow row = measure(GetParam());
  EXPECT_TRUE(row.timing.within()) << "outside the tolerance: " << table_line(row);
  std::printf("%s\n", table_line(row).c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Printers, AccuracyAtRate,
    ::testing::Values(AccuracyCase{PrinterKind::PSEUDO_TERMINAL, 1000, 0, "KVELTARW.ASC"},
                      AccuracyCase{PrinterKind::PSEUDO_TERMINAL, 1200, 4096, "KVELTARW.ASC"},
                      AccuracyCase{PrinterKind::SOCKET, 1000, 4096, "KVELTARW.ASC"},
                      AccuracyCase{PrinterKind::SOCKET, 1200, 0, "KVELTARW.ASC"}),
    case_name);

// The whole table, for bench/run (disabled in the test run: it takes minutes
// and judges the program's speed, not its behaviour): every printer, rate and
// buffer. bench/run collects the table lines that the tests print.
std::vector<AccuracyCase> table_cases() {
  std::vector<AccuracyCase> cases;
  for (const PrinterKind kind : {PrinterKind::PSEUDO_TERMINAL, PrinterKind::SOCKET}) {
    for (const double rate : {300.0, 1000.0, 3000.0, 10000.0, 30000.0, 100000.0}) {
      for (const std::uint64_t buffer : {0, 4096}) cases.push_back({kind, rate, buffer, "KVELTARN.ASC"});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(DISABLED_Table, AccuracyAtRate, ::testing::ValuesIn(table_cases()),
                         case_name);

}  // namespace
}  // namespace e2e

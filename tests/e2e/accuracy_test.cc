// Accuracy end to end: the program's elapsed time against the emulated
// printer's own time from its first byte to its horn, with an automated
// operator who stops the clock at the horn. The real clock throughout.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>
#include <thread>

#include "emulator/horn.h"
#include "emulator/page_layout.h"
#include "tests/e2e/accuracy_row.h"
#include "tests/e2e/harness.h"

namespace e2e {
namespace {

// The printer emulator on its pseudo-terminal, a paced socket of the test
// itself, and the printer emulator as a network printer (--listen).
enum class PrinterKind { PSEUDO_TERMINAL, SOCKET, LISTENING };

// The listening emulator's receive buffers: the least the system allows (a
// printer with little network memory), and a large one.
inline constexpr std::uint64_t LEAST_WINDOW = 0;
inline constexpr std::uint64_t LARGE_WINDOW = 4 << 20;

struct AccuracyCase {
  PrinterKind kind;
  double rate;
  std::uint64_t buffer;
  const char* sample = "KVELTARN.ASC";  // the sample text printed, as the normal-width letter
  std::uint64_t window = LEAST_WINDOW;  // LISTENING: the receive buffer asked for
  const char* laser = "N";              // "Y": the ten copies with their banners
};

// The printer's name in the table: "pseudo-terminal", "socket", "listen, least".
std::string kind_name(const AccuracyCase& measured) {
  switch (measured.kind) {
    case PrinterKind::PSEUDO_TERMINAL:
      return "pseudo-terminal";
    case PrinterKind::SOCKET:
      return "socket";
    case PrinterKind::LISTENING:
      break;
  }
  return measured.window == LEAST_WINDOW ? "listen, least" : "listen, 4 MiB";
}

// How a case shows in test names and failures: "socket 5000 cps, buffer 4096".
void PrintTo(const AccuracyCase& measured, std::ostream* out) {
  *out << kind_name(measured) << " " << measured.rate << " cps, buffer " << measured.buffer
       << (measured.laser[0] == 'Y' ? ", ten copies" : "");
}

struct AccuracyRow {
  AccuracyCase measured;
  Timing timing;
  // What the printer's rate alone gives for the bytes up to the bell.
  double rate_seconds = 0;
};

std::string sample_text(const std::string& name) {
  std::ifstream in(std::filesystem::path(KVELTAR_DATA_DIR) / name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The bytes up to the bell and the bell of an ordinary run of one copy of
// the text without a feature: its lines as the file holds them (up to Ctrl-Z).
std::size_t bytes_to_bell(const std::string& text) { return text.find('\x1a') + 1; }

class Accuracy : public ProgramTest {
 protected:
  // One whole measurement of the case's sample text on an ordinary printer
  // with no special feature, stopped by the automated operator.
  AccuracyRow measure(const AccuracyCase& measured) {
    AccuracyRow row{measured, {}};
    std::unique_ptr<HornListener> horn;
    std::unique_ptr<EmulatedPrinter> emulator;
    std::unique_ptr<PacedSocketPrinter> socket_printer;
    std::string lpt1;
    if (measured.kind == PrinterKind::SOCKET) {
      horn = std::make_unique<HornListener>();
      socket_printer = std::make_unique<PacedSocketPrinter>(measured.rate, measured.buffer, *horn);
      lpt1 = socket_printer->address();
    } else {
      horn = std::make_unique<HornListener>(dir_);
      emulator = std::make_unique<EmulatedPrinter>(dir_, emulator_options(measured, *horn));
      lpt1 = emulator->device();
    }
    const std::string text = sample_text(measured.sample);
    start(lpt1, {}, text);
    reach_start_prompt(measured.laser);
    {
      Operator watcher(terminal_, *horn);
      terminal_.press({"Enter"});
      const std::optional<double> printer = watcher.printer_seconds();
      EXPECT_TRUE(printer) << "no horn";
      row.timing.printer_seconds = printer.value_or(0);
    }
    row.timing.reported_seconds = reported_seconds(wait_for_report());
    leave_report();
    const std::size_t bell_at = emulator ? emulator->bytes().find('\a') + 1 : bytes_to_bell(text);
    row.rate_seconds = static_cast<double>(bell_at) / measured.rate;
    return row;
  }

  // The emulator's options for the case's printer: the horn, the rate, the
  // memory and, as a network printer, the receive buffer.
  static std::vector<std::string> emulator_options(const AccuracyCase& measured,
                                                   const HornListener& horn) {
    std::vector<std::string> options = horn.emulator_options();
    options.insert(options.end(), {"--rate", std::to_string(static_cast<long>(measured.rate)),
                                   "--buffer", std::to_string(measured.buffer)});
    if (measured.kind != PrinterKind::LISTENING) return options;
    options.insert(options.end(), {"--listen", "0"});
    if (measured.window != LEAST_WINDOW)
      options.insert(options.end(), {"--receive-buffer", std::to_string(measured.window)});
    return options;
  }
};

// The goal for the printer's own time: within 1 % + 10 ms of what its rate
// alone gives, so that the program never holds the printer back.
inline constexpr double PACE_ABSOLUTE_TOLERANCE = 0.010;

bool printer_kept_its_rate(const AccuracyRow& row) {
  return row.timing.printer_seconds <=
         row.rate_seconds * (1 + RELATIVE_TOLERANCE) + PACE_ABSOLUTE_TOLERANCE;
}

// One line of the table: printer, rate, buffer, copies, printer time,
// reported time, error, the rate's time and whether the printer kept it.
std::string table_line(const AccuracyRow& row) {
  char line[64];
  std::snprintf(line, sizeof line, "| %-15s | %7.0f | %6llu | %6d ",
                kind_name(row.measured).c_str(), row.measured.rate,
                static_cast<unsigned long long>(row.measured.buffer),
                row.measured.laser[0] == 'Y' ? 10 : 1);
  char pace[64];
  std::snprintf(pace, sizeof pace, " %7.3f | %+7.3f s | %-9s |", row.rate_seconds,
                row.timing.printer_seconds - row.rate_seconds,
                printer_kept_its_rate(row) ? "kept" : "HELD BACK");
  return line + timing_columns(row.timing) + pace;
}

class AccuracyAtRate : public Accuracy, public ::testing::WithParamInterface<AccuracyCase> {};

// The name of a case: printer, rate, buffer, e.g. "Pty2000cpsBuffer4096".
std::string case_name(const ::testing::TestParamInfo<AccuracyCase>& info) {
  const AccuracyCase& measured = info.param;
  const char* printer[] = {"Pty", "Socket", "Listen"};
  std::string name = printer[static_cast<int>(measured.kind)];
  if (measured.kind == PrinterKind::LISTENING)
    name += measured.window == LEAST_WINDOW ? "Least" : "Large";
  name += std::to_string(static_cast<long>(measured.rate)) + "cpsBuffer" +
          std::to_string(measured.buffer);
  return measured.laser[0] == 'Y' ? name + "TenCopies" : name;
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
// buffer, and the emulator as a network printer with the least receive buffer
// and a large one, with one copy and the ten laser copies. Beside the
// report's accuracy each row judges the printer's own time against its
// rate's. bench/run collects the table lines that the tests print.
class AccuracyTable : public Accuracy, public ::testing::WithParamInterface<AccuracyCase> {};

TEST_P(AccuracyTable, ReportedTimeIsThePrintersAndThePrintersIsItsRates) {
  const AccuracyRow row = measure(GetParam());
  EXPECT_TRUE(row.timing.within()) << "outside the tolerance: " << table_line(row);
  EXPECT_TRUE(printer_kept_its_rate(row)) << "the printer was held back: " << table_line(row);
  std::printf("%s\n", table_line(row).c_str());
}

std::vector<AccuracyCase> table_cases() {
  std::vector<AccuracyCase> cases;
  for (const PrinterKind kind : {PrinterKind::PSEUDO_TERMINAL, PrinterKind::SOCKET}) {
    for (const double rate : {300.0, 1000.0, 3000.0, 10000.0, 30000.0, 100000.0}) {
      for (const std::uint64_t buffer : {0, 4096})
        cases.push_back({kind, rate, buffer, "KVELTARN.ASC"});
    }
  }
  for (const std::uint64_t window : {LEAST_WINDOW, LARGE_WINDOW}) {
    for (const char* laser : {"N", "Y"}) {
      for (const double rate : {1000.0, 10000.0, 30000.0, 100000.0})
        cases.push_back({PrinterKind::LISTENING, rate, 0, "KVELTARN.ASC", window, laser});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(DISABLED_Table, AccuracyTable, ::testing::ValuesIn(table_cases()),
                         case_name);

// A row with a special feature on a printer that obeys it: the printer's
// time runs from the run's first line, when it started from idle after the
// feature sent at the preparation, to its horn.
struct FeatureCase {
  const char* name;
  std::vector<std::string> printer;  // the emulator's options
  std::string feature;               // typed in the capture
  std::string laser;                 // the laser answer
  kveltar::emulator::PrinterKind kind;
  double ppm = 0;
  double first_page = 0;
};

void PrintTo(const FeatureCase& measured, std::ostream* out) { *out << measured.name; }

// The printer's own time for the run by its model, with bytes as fast as
// they come: the dot-matrix head's busy time; the laser printer's pages, the
// first out after the first-page time, the next at the pages per minute.
// The bytes are those the printer took: the feature, then the run to its bell.
double model_seconds(const FeatureCase& measured, const std::string& taken) {
  const kveltar::emulator::PrinterSetup setup{measured.kind, false, 600};
  const auto model = kveltar::emulator::PrinterModel::make(setup, nullptr);
  model->feed(taken.substr(0, measured.feature.size()));
  const double busy = model->busy_seconds();
  const std::uint64_t pages = model->pages_done();
  const std::size_t bell = taken.find('\a', measured.feature.size());
  model->feed(taken.substr(measured.feature.size(), bell + 1 - measured.feature.size()));
  if (measured.kind != kveltar::emulator::PrinterKind::LASER) return model->busy_seconds() - busy;
  const auto run_pages = static_cast<double>(model->pages_done() - pages);
  return measured.first_page + (run_pages - 1) * 60 / measured.ppm;
}

class AccuracyWithFeature : public ProgramTest,
                            public ::testing::WithParamInterface<FeatureCase> {};

// The figure of a report row after its label: "Characters per second:" gives
// the cps.
double report_figure(const Snapshot& report, int row, const std::string& label) {
  const std::string text = report.row(row);
  const std::size_t at = text.find(label);
  return at == std::string::npos ? -1 : std::stod(text.substr(at + label.size()));
}

TEST_P(AccuracyWithFeature, ReportedTimeIsThePrintersTimeFromTheFirstLineToItsHorn) {
  const FeatureCase& measured = GetParam();
  HornListener horn(dir_);
  std::vector<std::string> options = horn.emulator_options();
  options.insert(options.end(), measured.printer.begin(), measured.printer.end());
  EmulatedPrinter printer(dir_, options);
  start(printer.device(), {}, sample_text("KVELTARN.ASC"));
  reach_capture(measured.laser);
  for (const char byte : measured.feature) {
    if (byte == '\x1b')
      terminal_.press({"Escape"});
    else
      terminal_.type(std::string(1, byte));
    ASSERT_TRUE(
        terminal_.wait_for_text("[ " + std::to_string(static_cast<unsigned char>(byte)) + " ]"));
  }
  terminal_.press({"End"});
  answer("Feature", START_PROMPT_END);
  // The operator reads the instructions: the printer, done with the
  // feature, goes idle.
  std::this_thread::sleep_for(1s);
  Timing timing;
  {
    Operator watcher(terminal_, horn, 180s);
    terminal_.press({"Enter"});
    EXPECT_TRUE(watcher.printer_seconds()) << "no horn";
  }
  const std::optional<double> from_idle =
      kveltar::emulator::horn_seconds_after_idle(horn.last_line());
  ASSERT_TRUE(from_idle) << horn.last_line();
  timing.printer_seconds = *from_idle;
  EXPECT_TRUE(terminal_.wait_for_text("Hit any key to continue . . . "))
      << terminal_.snapshot().dump();
  const Snapshot report = terminal_.snapshot();
  timing.reported_seconds = reported_seconds(report);
  const double cps = report_figure(report, 13, "Characters per second:");
  const double ppm = report_figure(report, 17, "Pages per minute:");
  terminal_.press({"Space"});
  EXPECT_EQ(terminal_.wait_for_exit(), EXIT_NORMAL);
  const double model = model_seconds(measured, printer.bytes());
  EXPECT_TRUE(timing.within()) << "outside the tolerance: " << timing_columns(timing);
  EXPECT_LE(std::abs(timing.printer_seconds - model),
            RELATIVE_TOLERANCE * model + ABSOLUTE_TOLERANCE)
      << "the printer's time " << timing.printer_seconds << " s against its model's " << model
      << " s";
  char line[160];
  std::snprintf(line, sizeof line, "| %-28s | %7.1f cps | %5.1f ppm | model %8.3f ", measured.name,
                cps, ppm, model);
  std::printf("%s%s\n", line, timing_columns(timing).c_str());
}

std::string feature_case_name(const ::testing::TestParamInfo<FeatureCase>& info) {
  std::string name;
  for (const char c : std::string(info.param.name)) {
    if (std::isalnum(static_cast<unsigned char>(c))) name += c;
  }
  return name;
}

// For bench/run, beside the table: the same letter in draft and in letter
// quality on a dot-matrix printer, and bold on laser printers of 20 and 60
// pages a minute (ten copies).
INSTANTIATE_TEST_SUITE_P(
    DISABLED_Feature, AccuracyWithFeature,
    ::testing::Values(FeatureCase{"dot-matrix 600 cps draft",
                                  {"--printer", "dot-matrix", "--rate", "600"},
                                  "\x1bx0",
                                  "N",
                                  kveltar::emulator::PrinterKind::DOT_MATRIX},
                      FeatureCase{"dot-matrix 600 cps LQ",
                                  {"--printer", "dot-matrix", "--rate", "600"},
                                  "\x1bx1",
                                  "N",
                                  kveltar::emulator::PrinterKind::DOT_MATRIX},
                      FeatureCase{"dot-matrix 600 cps LQ 8 KiB",
                                  {"--printer", "dot-matrix", "--rate", "600", "--buffer", "8192"},
                                  "\x1bx1",
                                  "N",
                                  kveltar::emulator::PrinterKind::DOT_MATRIX},
                      FeatureCase{"laser 20 ppm bold",
                                  {"--printer", "laser", "--ppm", "20", "--first-page", "5"},
                                  "\x1b(s3B",
                                  "Y",
                                  kveltar::emulator::PrinterKind::LASER,
                                  20,
                                  5},
                      FeatureCase{"laser 60 ppm bold",
                                  {"--printer", "laser", "--ppm", "60", "--first-page", "5"},
                                  "\x1b(s3B",
                                  "Y",
                                  kveltar::emulator::PrinterKind::LASER,
                                  60,
                                  5}),
    feature_case_name);

}  // namespace
}  // namespace e2e

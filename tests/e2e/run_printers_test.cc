// The printers scripts/run starts, end to end: the printer emulator as a
// network printer with the options scripts/printer_emulator.sh gives it,
// driven by the program in a real terminal through a whole measurement. A
// run finishes without a time-out, and the report's time is the horn's time
// since the printer started from idle.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "emulator/horn.h"
#include "tests/e2e/accuracy_row.h"
#include "tests/e2e/harness.h"

namespace e2e {
namespace {

// The emulator's options scripts/run gives a printer model.
std::vector<std::string> run_printer_options(const std::string& model) {
  std::istringstream lines(
      run_command({"bash", "-c", "source \"$0\" && run_printer_options \"$1\"",
                   std::string(KVELTAR_SCRIPTS_DIR) + "/printer_emulator.sh", model}));
  std::vector<std::string> options;
  for (std::string line; std::getline(lines, line);) options.push_back(line);
  return options;
}

// The notice scripts/run shows for each model, with the longest address and
// the files it names: no line longer than 80 columns, and the report's
// figure named among the horn's two.
TEST(RunPrinterNotice, FitsIn80ColumnsAndNamesTheHornsFigure) {
  for (const char* model : {"dot-matrix", "laser"}) {
    const std::string notice =
        run_command({"bash", "-c",
                     "source \"$0\" && run_printer_notice \"$1\" tcp://127.0.0.1:65535 "
                     "build/emulated-printer.out build/emulated-printer.horn "
                     "build/emulated-printer",
                     std::string(KVELTAR_SCRIPTS_DIR) + "/printer_emulator.sh", model});
    EXPECT_NE(notice.find("\"after the printer started from idle\""), std::string::npos) << notice;
    // Where what it received, its horn and its pages go.
    for (const char* file : {"build/emulated-printer.out", "build/emulated-printer.horn",
                             "build/emulated-printer.pdf"}) {
      EXPECT_NE(notice.find(file), std::string::npos) << model << ": " << file << " in\n" << notice;
    }
    // A laser printer's feature is a PCL one: Esc E, the dot-matrix bold,
    // resets it.
    if (std::string(model) == "laser") {
      EXPECT_NE(notice.find("Esc ( s 3 B (bold)"), std::string::npos) << notice;
      EXPECT_NE(notice.find("Esc E, the dot-matrix printer's bold, is no feature here"),
                std::string::npos)
          << notice;
    }
    std::istringstream lines(notice);
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
      EXPECT_LE(line.size(), 80u) << model << ": " << line;
    }
    EXPECT_GT(count, 10) << notice;
  }
}

struct RunCase {
  const char* model;
  std::string feature;
  const char* laser;  // the laser answer
};

void PrintTo(const RunCase& run, std::ostream* out) { *out << run.model << " " << run.laser; }

class RunPrinter : public ProgramTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(RunPrinter, WholeMeasurementFinishesWithoutATimeOut) {
  const RunCase& run = GetParam();
  HornListener horn(dir_);
  std::vector<std::string> options = run_printer_options(run.model);
  ASSERT_FALSE(options.empty()) << run.model;
  options.insert(options.end(), {"--listen", "127.0.0.1:0"});
  const std::vector<std::string> horn_options = horn.emulator_options();
  options.insert(options.end(), horn_options.begin(), horn_options.end());
  EmulatedPrinter printer(dir_, options);
  ASSERT_TRUE(printer.device().starts_with("tcp://127.0.0.1:")) << printer.device();
  dir_.copy_sample_texts();
  start(printer.device(), {}, dir_.read("KVELTARN.ASC"));
  reach_capture(run.laser);
  for (const char byte : run.feature) {
    if (byte == '\x1b')
      terminal_.press({"Escape"});
    else
      terminal_.type(std::string(1, byte));
    ASSERT_TRUE(
        terminal_.wait_for_text("[ " + std::to_string(static_cast<unsigned char>(byte)) + " ]"));
  }
  terminal_.press({"End"});
  if (!run.feature.empty()) answer("Feature", START_PROMPT_END);
  ASSERT_TRUE(terminal_.wait_for_text(START_PROMPT_END)) << terminal_.snapshot().dump();
  std::this_thread::sleep_for(1s);  // the operator reads the instructions
  {
    Operator watcher(terminal_, horn, 300s);
    terminal_.press({"Enter"});
    ASSERT_TRUE(watcher.printer_seconds()) << "no horn\n" << terminal_.snapshot().dump();
  }
  const std::optional<double> from_idle =
      kveltar::emulator::horn_seconds_after_idle(horn.last_line());
  ASSERT_TRUE(from_idle) << horn.last_line();
  ASSERT_TRUE(terminal_.wait_for_text("Hit any key to continue . . . ", 60s))
      << terminal_.snapshot().dump();
  const Timing timing{*from_idle, reported_seconds(terminal_.snapshot())};
  EXPECT_TRUE(timing.within()) << timing_columns(timing);
  std::printf("| %-10s | %s | %s\n", run.model, run.laser, timing_columns(timing).c_str());
  leave_report();
}

// One run of each model in the test run: the dot-matrix printer in letter
// quality (Esc x 1), the run that met the time-out on a pseudo-terminal, and
// the laser printer's ten copies. The other features, answers and the wide
// letter are run by hand.
INSTANTIATE_TEST_SUITE_P(Models, RunPrinter,
                         ::testing::Values(RunCase{"dot-matrix", "\x1bx1", "N"},
                                           RunCase{"laser", "", "Y"}),
                         [](const ::testing::TestParamInfo<RunCase>& info) {
                           return std::string(
                               info.param.model == std::string("laser") ? "Laser" : "DotMatrix");
                         });

}  // namespace
}  // namespace e2e

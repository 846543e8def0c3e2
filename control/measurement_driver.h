// The test driver: one printer throughput measurement from start to end.
#pragma once

#include <string>

#include "base/run_result.h"
#include "console/title_bar.h"
#include "datafile/text_loader.h"
#include "feature/feature_setting.h"

namespace kveltar {

class Console;
class PrinterChannel;
namespace platform {
class Clock;
class FileSystem;
}  // namespace platform

inline constexpr char NORMAL_DATA_FILE[] = "KVELTARN.ASC";
inline constexpr char WIDE_DATA_FILE[] = "KVELTARW.ASC";

// The state of the one run, owned by the driver.
struct TestState {
  TitleBar title_bar;
  std::string data_file_name;
  TestText test_text;
  std::string printer_model;
  std::string laser_answer;
  FeatureSetting feature;
  float copies = 0;
  RunResult result;
};

// Runs the whole measurement, with the test data file looked up in files;
// the program ends inside it.
[[noreturn]] void run_printer_test(Console& console, PrinterChannel& printer,
                                   platform::FileSystem& files, platform::Clock& clock);

// The laser answer reduced to its first character with bits 5 and 7
// cleared, or empty when that is neither "Y" nor "N": "yes" -> "Y", "x" -> "".
std::string laser_answer_of(const std::string& answer);

}  // namespace kveltar

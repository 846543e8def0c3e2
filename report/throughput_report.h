// The throughput statistics and the report on the screen and the printer.
#pragma once

#include <string>

#include "base/run_result.h"

namespace kveltar {

class Console;
class PrinterChannel;
struct FeatureSetting;
struct TestText;
struct TitleBar;

// Scales the counts of test_text by copies (in place) and fills the rates.
void compute_statistics(RunResult& result, TestText& test_text, float copies);

// The report screen: cleared screen, title bar, the 17 body lines.
void show_report(Console& console, const RunResult& result, const TestText& test_text,
                 const std::string& printer_model, const FeatureSetting& feature,
                 const TitleBar& title_bar);

// The printed copy: width 80, the title bar and a line end, the 17 body
// lines, a form feed; then the wait until the printer has taken all of it.
void print_report(PrinterChannel& channel, const RunResult& result, const TestText& test_text,
                  const std::string& printer_model, const FeatureSetting& feature,
                  const TitleBar& title_bar);

// compute_statistics, show_report and print_report, in this order.
void report_throughput(RunResult& result, TestText& test_text, float copies,
                       const std::string& printer_model, const FeatureSetting& feature,
                       const TitleBar& title_bar, Console& console, PrinterChannel& channel);

}  // namespace kveltar

// One row of the accuracy table: the report's time against the printer's.
#include "tests/e2e/accuracy_row.h"

#include <cmath>
#include <cstdio>

namespace e2e {

bool Timing::within() const { return std::abs(error()) <= allowed(); }

double reported_seconds(const Snapshot& report) {
  const std::string row = report.row(11);
  const std::string label = "     Elapsed time:";
  if (row.rfind(label, 0) != 0) return -1;
  return std::stod(row.substr(label.size()));
}

std::string timing_columns(const Timing& timing) {
  char columns[96];
  std::snprintf(columns, sizeof columns, "| %9.3f | %10.2f | %+7.3f s (%+6.2f %%) | %-11s |",
                timing.printer_seconds, timing.reported_seconds, timing.error(),
                timing.error() / timing.printer_seconds * 100,
                timing.within() ? "within" : "OUTSIDE");
  return columns;
}

}  // namespace e2e

// The figures of one accuracy measurement: the printer's time from its first
// byte to its horn against the elapsed time the program reported, judged
// against the error allowed, and their columns in the accuracy table.
#pragma once

#include <string>

#include "tests/e2e/harness.h"

namespace e2e {

// The error allowed: 1 % of the printer's time plus 20 ms.
inline constexpr double RELATIVE_TOLERANCE = 0.01;
inline constexpr double ABSOLUTE_TOLERANCE = 0.020;

struct Timing {
  double printer_seconds = 0;
  double reported_seconds = 0;
  double error() const { return reported_seconds - printer_seconds; }
  double allowed() const { return RELATIVE_TOLERANCE * printer_seconds + ABSOLUTE_TOLERANCE; }
  bool within() const;
};

// The seconds of the report's elapsed time line, or -1 when it is not there.
double reported_seconds(const Snapshot& report);

// The timing's columns of the table, e.g.
// "|     3.952 |       3.95 |  -0.002 s ( -0.05 %) | within      |".
std::string timing_columns(const Timing& timing);

}  // namespace e2e

// The lines of a benchmark's summary.
#include "bench/summary_line.h"

#include <cstdio>

namespace kveltar::bench {

void print_figure(const std::string& what, const std::string& figure) {
  std::printf("  %-46s %s\n", (what + ":").c_str(), figure.c_str());
}

void print_goal(const std::string& what, const std::string& figure, bool met,
                const std::string& goal) {
  print_figure(what, figure + "   (goal " + goal + ": " + (met ? "met" : "NOT MET") + ")");
}

std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

}  // namespace kveltar::bench

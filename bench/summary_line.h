// The lines of a benchmark's summary, printed after its table: a figure in
// a column of its own, with the goal it must stay under where it has one.
#pragma once

#include <string>

namespace kveltar::bench {

// A summary line: "  what:" in a column of its own, then the figure.
void print_figure(const std::string& what, const std::string& figure);

// A summary line for a figure with a goal it must stay under:
// "  what:   1.20 ms   (goal < 5 ms: met)".
void print_goal(const std::string& what, const std::string& figure, bool met,
                const std::string& goal);

// A number with a fixed count of decimals: fixed(2.345, 1) -> "2.3".
std::string fixed(double value, int decimals);

}  // namespace kveltar::bench

// Sample statistics of the benchmarks' timings: the time between two
// readings of the steady clock, and the spread of a set of samples.
#pragma once

#include <chrono>
#include <vector>

namespace kveltar::bench {

using SteadyClock = std::chrono::steady_clock;

// Microseconds between two steady clock readings.
double micros_between(SteadyClock::time_point from, SteadyClock::time_point to);

// The median, the 99th percentile and the worst of a set of samples.
struct Spread {
  double median = 0;
  double p99 = 0;
  double worst = 0;
};

// The median (the upper one of an even count), the sample that 99 % of the
// samples do not exceed, and the largest sample: {1, 2, 3, 4} -> {3, 4, 4}.
Spread spread_of(std::vector<double> samples);

}  // namespace kveltar::bench

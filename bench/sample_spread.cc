// Sample statistics of the benchmarks' timings.
#include "bench/sample_spread.h"

#include <algorithm>

namespace kveltar::bench {

double micros_between(SteadyClock::time_point from, SteadyClock::time_point to) {
  return std::chrono::duration<double, std::micro>(to - from).count();
}

Spread spread_of(std::vector<double> samples) {
  if (samples.empty()) return {};
  std::sort(samples.begin(), samples.end());
  const std::size_t p99_index = (samples.size() * 99 + 99) / 100 - 1;
  return {samples[samples.size() / 2], samples[p99_index], samples.back()};
}

}  // namespace kveltar::bench

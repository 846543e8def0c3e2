// The print pace: when each byte is printed at a rate with an input memory.
#include "emulator/print_pace.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "base/control_codes.h"

namespace kveltar::tools {
namespace {

// The memory holds at least what the head prints in this time.
constexpr double LEAST_MEMORY_SECONDS = 0.005;

}  // namespace

PrintPace::PrintPace(double rate, std::uint64_t buffer)
    : rate_(rate),
      capacity_(std::max({buffer, std::uint64_t{1},
                          static_cast<std::uint64_t>(std::ceil(rate * LEAST_MEMORY_SECONDS))})) {}

std::uint64_t PrintPace::room(double now) {
  if (rate_ == 0) return std::numeric_limits<std::uint64_t>::max();
  advance(now);
  return capacity_ - std::min(capacity_, waiting());
}

void PrintPace::take(std::string_view bytes, double now) {
  advance(now);
  if (waiting() == 0 && (rate_ == 0 || print_time(printed_) < now)) {
    run_index_ = printed_;
    run_time_ = now;
  }
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == BELL) bells_.push_back(taken_ + i);
  }
  taken_ += bytes.size();
}

std::vector<double> PrintPace::print_until(double now) {
  advance(now);
  return std::exchange(printed_bells_, {});
}

void PrintPace::advance(double now) {
  std::uint64_t reached = taken_;
  if (rate_ != 0) {
    const double due = (now - run_time_) * rate_;
    reached = due < 0 ? run_index_ : run_index_ + static_cast<std::uint64_t>(due) + 1;
    reached = std::clamp(reached, printed_, taken_);
  }
  while (!bells_.empty() && bells_.front() < reached) {
    printed_bells_.push_back(print_time(bells_.front()));
    bells_.pop_front();
  }
  printed_ = reached;
}

std::optional<double> PrintPace::next_change() const {
  if (idle()) return std::nullopt;
  double next = print_time(taken_ - 1);
  if (!bells_.empty()) next = std::min(next, print_time(bells_.front()));
  if (waiting() >= capacity_) next = std::min(next, print_time(printed_ + waiting() - capacity_));
  return next;
}

double PrintPace::print_time(std::uint64_t index) const {
  if (rate_ == 0) return run_time_;
  return run_time_ + static_cast<double>(index - run_index_) / rate_;
}

}  // namespace kveltar::tools

// The print pace: when the head reaches each byte, with an input memory.
#include "emulator/head_pace.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "base/control_codes.h"

namespace kveltar::emulator {
namespace {

// The memory holds at least what the head prints in this time.
constexpr double LEAST_MEMORY_SECONDS = 0.02;

}  // namespace

HeadPace::HeadPace(double rate, std::uint64_t buffer) : HeadPace(rate, buffer, nullptr) {}

HeadPace::HeadPace(double rate, std::uint64_t buffer, std::unique_ptr<ByteTime> byte_time)
    : rate_(rate),
      capacity_(std::max({buffer, std::uint64_t{1},
                          static_cast<std::uint64_t>(std::ceil(rate * LEAST_MEMORY_SECONDS))})),
      byte_time_(std::move(byte_time)) {}

double HeadPace::seconds_of(char byte) const {
  if (byte_time_) return byte_time_->seconds_of(byte);
  return rate_ == 0 ? 0 : 1 / rate_;
}

std::uint64_t HeadPace::room(double now) {
  if (rate_ == 0) return std::numeric_limits<std::uint64_t>::max();
  advance(now);
  const std::uint64_t room = capacity_ - std::min(capacity_, waiting());
  // Bytes that take no time (a 24-pin head's blanks at the ends of a line)
  // leave the memory full with less than its time of printing: it takes as
  // many again, so that the head does not wait for bytes the writer could
  // already have sent.
  if (room == 0 && !holds_its_time(now)) return capacity_;
  return room;
}

bool HeadPace::holds_its_time(double now) const { return short_of_time_at() > now; }

double HeadPace::short_of_time_at() const { return free_at_ - LEAST_MEMORY_SECONDS; }

void HeadPace::take(std::string_view bytes, double now) {
  advance(now);
  if (waiting() == 0 && now - free_at_ >= IDLE_SECONDS) idle_since_ = now;
  for (const char byte : bytes) {
    const double cost = seconds_of(byte);
    const double reach = std::max(now, free_at_);
    Run* last = runs_.empty() ? nullptr : &runs_.back();
    if (last && last->cost == cost && reach == free_at_) {
      ++last->count;
    } else {
      runs_.push_back(Run{taken_, 1, reach, cost});
    }
    free_at_ = reach + cost;
    if (byte == BELL) bells_.push_back(WaitingBell{taken_, idle_since_});
    ++taken_;
  }
}

std::vector<PrintedBell> HeadPace::print_bells_until(double now) {
  advance(now);
  return std::exchange(printed_bells_, {});
}

std::vector<double> HeadPace::print_until(double now) {
  std::vector<double> times;
  for (const PrintedBell& bell : print_bells_until(now)) times.push_back(bell.at);
  return times;
}

void HeadPace::advance(double now) {
  now_ = std::max(now_, now);
  std::uint64_t reached = printed_;
  for (const Run& run : runs_) {
    if (run.start > now) break;
    const double due = run.cost == 0 ? static_cast<double>(run.count)
                                     : std::floor((now - run.start) / run.cost) + 1;
    const auto count = static_cast<std::uint64_t>(std::min(due, static_cast<double>(run.count)));
    reached = run.first + count;
    if (count < run.count) break;
  }
  while (!bells_.empty() && bells_.front().index < reached) {
    printed_bells_.push_back(
        PrintedBell{reach_time(bells_.front().index), bells_.front().idle_since});
    bells_.pop_front();
  }
  while (!runs_.empty() && runs_.front().first + runs_.front().count <= reached) runs_.pop_front();
  if (!runs_.empty() && runs_.front().first < reached) {
    Run& front = runs_.front();
    const std::uint64_t passed = reached - front.first;
    front.start += static_cast<double>(passed) * front.cost;
    front.first = reached;
    front.count -= passed;
  }
  printed_ = reached;
}

std::optional<double> HeadPace::next_change() const {
  if (idle()) return std::nullopt;
  double next = reach_time(taken_ - 1);
  if (!bells_.empty()) next = std::min(next, reach_time(bells_.front().index));
  if (waiting() >= capacity_) {
    next = std::min(next, reach_time(printed_ + waiting() - capacity_));
    // When what it holds comes down to less than its time of printing.
    if (short_of_time_at() > now_) next = std::min(next, short_of_time_at());
  }
  return next;
}

double HeadPace::reach_time(std::uint64_t index) const {
  const auto run =
      std::upper_bound(runs_.begin(), runs_.end(), index,
                       [](std::uint64_t wanted, const Run& r) { return wanted < r.first; });
  if (run == runs_.begin()) return free_at_;  // not taken: never asked for
  const Run& found = *std::prev(run);
  return found.start + static_cast<double>(index - found.first) * found.cost;
}

}  // namespace kveltar::emulator

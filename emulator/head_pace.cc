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
// A full memory takes bytes again once it has room for what the head
// prints in this time, or holds no more than this time of printing.
constexpr double BATCH_SECONDS = LEAST_MEMORY_SECONDS / 2;

}  // namespace

HeadPace::HeadPace(double rate, std::uint64_t buffer) : HeadPace(rate, buffer, nullptr) {}

HeadPace::HeadPace(double rate, std::uint64_t buffer, std::unique_ptr<ByteTime> byte_time)
    : rate_(rate),
      least_(std::max(std::uint64_t{1},
                      static_cast<std::uint64_t>(std::ceil(rate * LEAST_MEMORY_SECONDS)))),
      capacity_(std::max(buffer, least_)),
      batch_(std::max(std::uint64_t{1}, least_ / 2)),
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
  if (room == 0 && busy_less_than_from(LEAST_MEMORY_SECONDS) <= now) return least_;
  return room;
}

std::uint64_t HeadPace::room_to_take(double now) {
  const std::uint64_t free = room(now);
  if (free >= batch_ || busy_less_than_from(BATCH_SECONDS) <= now) return free;
  return 0;
}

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
  if (waiting() + batch_ > capacity_) {
    // When room for a batch has come, or what the memory holds is down to
    // its time of printing or to a batch's.
    next = std::min(next, reach_time(printed_ + waiting() + batch_ - 1 - capacity_));
    for (const double seconds : {LEAST_MEMORY_SECONDS, BATCH_SECONDS}) {
      const double from = busy_less_than_from(seconds);
      if (from > now_) next = std::min(next, from);
    }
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

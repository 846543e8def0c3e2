// A printer device's pace, round by round, and what it may be handed now.
#include "platform/device_pace.h"

#include <algorithm>
#include <limits>

namespace kveltar::platform {
namespace {

// A round's time is never taken as less than this, so that a pace is finite.
constexpr Seconds SHORTEST_MEASURE{1e-6};

}  // namespace

std::size_t DevicePace::budget() const {
  const double at_pace = pace_ * PACE_WINDOW.count();
  if (at_pace >= static_cast<double>(no_limit_from_)) return no_limit_from_;
  return std::max(FIRST_ROUND_BYTES, static_cast<std::size_t>(at_pace));
}

Seconds DevicePace::shortest_round() const {
  if (pace_ == 0) return PUSHBACK_TIME;
  return std::max(PUSHBACK_TIME, Seconds(static_cast<double>(round_bytes_) / (2 * pace_)));
}

std::size_t DevicePace::offer_limit(Seconds now) const {
  if (unlimited()) return std::numeric_limits<std::size_t>::max();
  if (!in_round_ || round_over(now)) return budget();
  return round_bytes_ < budget() ? budget() - round_bytes_ : 0;
}

void DevicePace::took(std::size_t bytes, Seconds now) {
  if (in_round_ && round_over(now)) end_round(now);
  if (!in_round_) {
    in_round_ = true;
    round_busy_ = false;
    round_start_ = now;
    round_bytes_ = 0;
  }
  round_bytes_ += bytes;
}

// A busy round tells the pace by its time; a full round the device took
// without a sign of being busy, by its shortest time; any other round, in
// which the writer had too little to send, tells nothing.
void DevicePace::end_round(Seconds now) {
  const auto bytes = static_cast<double>(round_bytes_);
  if (round_busy_ && round_bytes_ > 0) {
    pace_ = bytes / std::max(now - round_start_, SHORTEST_MEASURE).count();
  } else if (!round_busy_ && round_bytes_ >= budget()) {
    pace_ = bytes / shortest_round().count();
  }
  in_round_ = false;
}

}  // namespace kveltar::platform

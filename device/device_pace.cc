// A printer device's pace, round by round, and what it may be handed now.
#include "device/device_pace.h"

#include <algorithm>

namespace kveltar::device {
namespace {

// A round's time is never taken as less than this, so that a pace is finite.
constexpr Seconds SHORTEST_MEASURE{1e-6};

}  // namespace

void DevicePace::set_pace(double bytes_per_second) {
  pace_ = bytes_per_second;
  const double at_pace = pace_ * PACE_WINDOW.count();
  unlimited_ = at_pace >= static_cast<double>(no_limit_from_);
  budget_ =
      unlimited_ ? no_limit_from_ : std::max(FIRST_ROUND_BYTES, static_cast<std::size_t>(at_pace));
}

Seconds DevicePace::shortest_round() const {
  if (pace_ == 0) return PUSHBACK_TIME;
  return std::max(PUSHBACK_TIME, Seconds(static_cast<double>(round_bytes_) / (2 * pace_)));
}

bool DevicePace::round_over() const {
  if (round_busy_) return true;
  return !unlimited_ && clock_.now() >= round_ends_at();
}

std::size_t DevicePace::bounded_offer_limit() const {
  if (!in_round_ || round_over()) return budget_;
  return round_bytes_ < budget_ ? budget_ - round_bytes_ : 0;
}

void DevicePace::count_in_round(std::size_t bytes) {
  if (in_round_ && round_over()) end_round(clock_.now());
  if (!in_round_) {
    in_round_ = true;
    round_busy_ = false;
    round_start_ = clock_.now();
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
    set_pace(bytes / std::max(now - round_start_, SHORTEST_MEASURE).count());
  } else if (!round_busy_ && round_bytes_ >= budget_) {
    set_pace(bytes / shortest_round().count());
  }
  in_round_ = false;
}

}  // namespace kveltar::device

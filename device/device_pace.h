// How much a printer device may be handed before it has shown that it has
// worked off what it got. A device that takes a write whole and says nothing
// more until it is gone (a USB printer's transfer, the printer emulator's stopped
// line), or whose stop comes a while after the bytes that fill it (a
// pseudo-terminal's reader wakes late), shows no progress while it works; so
// each round of writes is bounded by what the device has been seen to take
// in PACE_WINDOW, and the stretch without a sign of progress stays a few
// seconds, far inside the no-progress time-out.
//
// A round starts with a write the device takes. It ends when the device,
// once seen busy (a refused write, or a look that found it not writable),
// takes bytes again: the round's bytes over its time are the device's pace.
// A round in which the device was never seen busy ends once it has had the
// round's shortest time (PUSHBACK_TIME, or half of what its pace needs for
// the round's bytes): a full one counts as taken in that time, so a pace
// seen at most doubles from one round to the next. Before any pace is seen
// a round is FIRST_ROUND_BYTES; a pace that fills `no_limit_from` bytes in
// PACE_WINDOW bounds nothing (and then the clock is read only as a round
// begins and ends, not for every write). A rest (the writer has nothing more
// for now) ends a round without taking its pace.
//
// Example at 200 bytes a second: a round of 600 bytes; the device is stopped
// after them and writable again 3 s after the round began: the pace is 200
// again, and the next round 600 bytes.
#pragma once

#include <chrono>
#include <cstddef>

#include "device/no_progress_watch.h"

namespace kveltar::device {

// The time a device's pace is judged by: the bytes it takes in it make a round.
inline constexpr Seconds PACE_WINDOW{3.0};
// A round before any pace is seen, and the least round: 5 s of a printer of
// 50 characters a second.
inline constexpr std::size_t FIRST_ROUND_BYTES = 256;
// The shortest round: how long a device that takes bytes is given to say it
// is busy. A pseudo-terminal's reader stops the line some 0.2 to 1 ms after
// the bytes that fill it, and a USB printer refuses the write after a
// transfer at once. A fast device waits this once, after the first round,
// while the printer may be idle: it is kept short.
inline constexpr Seconds PUSHBACK_TIME{0.005};

struct DeviceProbe;

class DevicePace {
 public:
  DevicePace(std::size_t no_limit_from, MonotonicClock& clock)
      : no_limit_from_(no_limit_from), clock_(clock) {}

  // The most bytes to hand the device now; 0 while it is given the rest of
  // its round's shortest time (until round_ends_at()).
  std::size_t offer_limit() const { return unlimited_ ? NO_LIMIT : bounded_offer_limit(); }
  // When the round may end although the device has not said it is busy.
  Seconds round_ends_at() const { return round_start_ + shortest_round(); }
  // The device took bytes.
  void took(std::size_t bytes) {
    if (in_round_ && !round_busy_ && unlimited_) {
      round_bytes_ += bytes;  // the usual case on a fast device: no clock read
    } else {
      count_in_round(bytes);
    }
  }
  // The device refused bytes, or a look found it not writable.
  void refused() { round_busy_ = round_busy_ || in_round_; }
  // The writer has nothing more for now.
  void rest() { in_round_ = false; }

 private:
  friend struct DeviceProbe;  // tests read the pace seen

  static constexpr std::size_t NO_LIMIT = static_cast<std::size_t>(-1);

  std::size_t bounded_offer_limit() const;
  // took() for a round that begins or ends, or of a bounded device.
  void count_in_round(std::size_t bytes);
  // Takes a new pace, and with it the round's budget.
  void set_pace(double bytes_per_second);
  Seconds shortest_round() const;
  // True when the round has ended by the device's doing or by its time; an
  // unbounded device's rounds end only by the device's.
  bool round_over() const;
  // Ends the round, taking its pace when it tells one.
  void end_round(Seconds now);

  std::size_t no_limit_from_;
  MonotonicClock& clock_;
  double pace_ = 0;
  std::size_t budget_ = FIRST_ROUND_BYTES;  // the bytes a round may hold at the pace
  bool unlimited_ = false;
  bool in_round_ = false;
  bool round_busy_ = false;
  Seconds round_start_{0};
  std::size_t round_bytes_ = 0;
};

}  // namespace kveltar::device

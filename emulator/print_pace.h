// The pace of the emulated printer: an input memory that takes the writer's
// bytes as fast as they come while it has room, and a print head that prints
// them one after the other at the rate. The caller gives every time (seconds
// on a steady clock), so the model itself never waits and is exact.
//
// Byte i is printed at max(when it was taken, the time byte i-1 was printed
// + 1/rate): an idle printer saves up no speed for later. A rate of 0 prints
// every byte when it is taken.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>
#include <vector>

namespace kveltar::tools {

class PrintPace {
 public:
  // rate: characters per second (0: as fast as they come); buffer: bytes of
  // input memory. The memory holds at least the bytes the head prints in 5 ms,
  // and at least one, so that with a 0 buffer the writer sees the head's own
  // pace, without a wake-up for every byte and without the head waiting for
  // bytes the writer could already have sent.
  PrintPace(double rate, std::uint64_t buffer);

  // How many more bytes the printer takes at this time.
  std::uint64_t room(double now);
  // Takes bytes that arrived at this time (after room() said there was room).
  void take(std::string_view bytes, double now);
  // Prints what the head has reached by this time; returns the times at which
  // bell bytes were printed, in order.
  std::vector<double> print_until(double now);
  // The next time at which something changes (room appears, a bell or the
  // last byte is printed); nothing when every byte taken is printed.
  std::optional<double> next_change() const;
  // True when every byte taken has been printed.
  bool idle() const { return printed_ == taken_; }
  std::uint64_t printed() const { return printed_; }

 private:
  // Moves the head on to this time, keeping the times of the bells it prints.
  void advance(double now);
  // The time at which the byte of this index is (or was) printed, while the
  // head is busy.
  double print_time(std::uint64_t index) const;
  std::uint64_t waiting() const { return taken_ - printed_; }

  double rate_;
  std::uint64_t capacity_;
  std::uint64_t taken_ = 0;
  std::uint64_t printed_ = 0;
  // The head prints without a pause from byte run_index_, printed at run_time_.
  std::uint64_t run_index_ = 0;
  double run_time_ = 0;
  std::deque<std::uint64_t> bells_;  // indexes of bell bytes taken, not yet printed
  std::vector<double> printed_bells_;  // times of bells printed, not yet asked for
};

}  // namespace kveltar::tools

// The pace of the emulated printer: an input memory that takes the writer's
// bytes as fast as they come while it has room, and a print head that
// prints them one after the other, each taking its own time. The caller
// gives every time (seconds on a steady clock), so the model itself never
// waits and is exact.
//
// The head reaches byte i at max(when it was taken, when it was done with
// byte i-1) and is done with it its time later: an idle printer saves up no
// speed for later. A byte's time is 1/rate, or what a ByteTime says (a
// dot-matrix printer's characters, feeds and commands differ). The memory
// takes bytes while it holds fewer than its size, or less than 20 ms of
// printing (bytes that take no time, a 24-pin head's blanks at the ends of
// a line, fill it without keeping the head busy). A bell is
// printed when the head reaches it, after everything before it. The printer
// starts from idle when it takes bytes after IDLE_SECONDS or more with
// nothing received and nothing left to print (shorter gaps are the writer's
// own pace, not a new start).
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace kveltar::emulator {

inline constexpr double IDLE_SECONDS = 0.2;

// A bell printed: when, and when the printer last started from idle before it.
struct PrintedBell {
  double at = 0;
  double idle_since = 0;
  bool operator==(const PrintedBell&) const = default;
};

// The pace of a printer of any kind, for the emulator's loop.
class Pace {
 public:
  virtual ~Pace() = default;
  // How many more bytes the printer takes at this time.
  virtual std::uint64_t room(double now) = 0;
  // Takes bytes that arrived at this time (after room() said there was room).
  virtual void take(std::string_view bytes, double now) = 0;
  // Prints what the printer has reached by this time; the bells printed, in order.
  virtual std::vector<PrintedBell> print_bells_until(double now) = 0;
  // The room the printer takes bytes into now: room(), or none while it is
  // less than the printer waits for.
  virtual std::uint64_t room_to_take(double now) { return room(now); }
  // The next time at which something changes (room to take appears, a bell
  // or the last byte is printed); nothing when every byte taken is printed.
  virtual std::optional<double> next_change() const = 0;
  // True when every byte taken has been printed.
  virtual bool idle() const = 0;
  // The writer's job has ended: what the printer holds unfinished it prints now.
  virtual void end_of_job(double) {}
  // True when the printer holds a page that only a job's end prints.
  virtual bool holds_unfinished_page() const { return false; }
};

// The time the head takes for each byte, in the order they come.
class ByteTime {
 public:
  virtual ~ByteTime() = default;
  virtual double seconds_of(char byte) = 0;
};

class HeadPace final : public Pace {
 public:
  // rate: characters per second (0: as fast as they come); buffer: bytes of
  // input memory. The memory holds at least the bytes the head prints in 20 ms,
  // and at least one, so that with a 0 buffer the writer sees the head's own
  // pace, without a wake-up for every byte and without the head waiting for
  // bytes the writer could already have sent.
  HeadPace(double rate, std::uint64_t buffer);
  // The same with each byte's time from byte_time; rate is the fastest the
  // head goes, for the least memory (0: as fast as they come).
  HeadPace(double rate, std::uint64_t buffer, std::unique_ptr<ByteTime> byte_time);

  std::uint64_t room(double now) override;
  // The room, once it is a batch (half the least memory, 10 ms of printing
  // at the rate) or what the memory holds is down to 10 ms of printing: a
  // fast printer takes its bytes a few times a line, not one at a time.
  std::uint64_t room_to_take(double now) override;
  void take(std::string_view bytes, double now) override;
  std::vector<PrintedBell> print_bells_until(double now) override;
  // The times of the bells printed, for those that need no more.
  std::vector<double> print_until(double now);
  std::optional<double> next_change() const override;
  bool idle() const override { return printed_ == taken_; }
  std::uint64_t printed() const { return printed_; }

 private:
  // Bytes the head reaches one after the other, each cost seconds after
  // the one before it: byte first + k at start + k * cost.
  struct Run {
    std::uint64_t first;
    std::uint64_t count;
    double start;
    double cost;
  };
  struct WaitingBell {
    std::uint64_t index;
    double idle_since;
  };

  // Moves the head on to this time, keeping the bells it prints.
  void advance(double now);
  // The time at which the head reaches the byte of this index, not yet reached.
  double reach_time(std::uint64_t index) const;
  std::uint64_t waiting() const { return taken_ - printed_; }
  // The time from which the bytes taken keep the head busy for less than
  // these seconds.
  double busy_less_than_from(double seconds) const { return free_at_ - seconds; }
  double seconds_of(char byte) const;

  double rate_;
  std::uint64_t least_;     // the bytes of the least memory's time at the rate
  std::uint64_t capacity_;  // the memory's bytes
  std::uint64_t batch_;     // the room a full memory waits for: half the least memory
  std::unique_ptr<ByteTime> byte_time_;
  std::uint64_t taken_ = 0;
  std::uint64_t printed_ = 0;
  std::deque<Run> runs_;     // from the first byte not yet reached
  double free_at_ = -1e300;  // when the head is done with the last byte taken
  double now_ = -1e300;      // the latest time the head has been moved on to
  double idle_since_ = 0;
  std::deque<WaitingBell> bells_;           // bells taken, not yet printed
  std::vector<PrintedBell> printed_bells_;  // bells printed, not yet asked for
};

}  // namespace kveltar::emulator

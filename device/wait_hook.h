// What the program does while a printer device keeps it waiting: every wait
// for a device is cut into slices of at most WAIT_SLICE, and the hook runs
// before each, so that the screen is drawn again within a tenth of a second
// of a stop and continue or a resize even while the printer is busy.
//
// Example: a poll for 1.5 s is 30 polls of 50 ms with the hook before each;
// a signal that interrupts one ends the whole poll with EINTR, as poll(2)
// would, and the caller's next look runs the hook at once.
#pragma once

#include <poll.h>

#include <chrono>
#include <functional>
#include <utility>

#include "platform/clock.h"

namespace kveltar::device {

// The longest stretch a device wait goes without running the hook.
inline constexpr std::chrono::milliseconds WAIT_SLICE{50};
// The longest stretch a look at a device (its watch()) waits without asking
// whether it may end: a key that comes during a look is read within it.
inline constexpr std::chrono::milliseconds LOOK_SLICE{10};

// Sets what runs while a device keeps the program waiting; none by default.
// Returns the hook it replaces.
std::function<void()> set_wait_hook(std::function<void()> hook);

// Runs the hook, if one is set.
void run_wait_hook();

// Sets what tells a look at a device that its answer is no longer wanted:
// asked between the slices of the look's waits, true once the operator's
// key has come (and the clock has been read). None by default: a look runs
// to its end. Returns the one it replaces.
std::function<bool()> set_look_breaker(std::function<bool()> breaker);

// True when the look under way should end now.
bool look_broken();

// A look breaker for a scope, the one before it back at the scope's end.
class ScopedLookBreaker {
 public:
  explicit ScopedLookBreaker(std::function<bool()> breaker)
      : previous_(set_look_breaker(std::move(breaker))) {}
  ~ScopedLookBreaker() { set_look_breaker(std::move(previous_)); }
  ScopedLookBreaker(const ScopedLookBreaker&) = delete;
  ScopedLookBreaker& operator=(const ScopedLookBreaker&) = delete;

 private:
  std::function<bool()> previous_;
};

// poll(2) of one descriptor for up to timeout_ms (-1: without limit), in
// slices with the hook before each: what poll returns (-1 with EINTR when a
// signal interrupted it).
int poll_in_slices(pollfd& fd, int timeout_ms);

// Sleeps for the time in slices, with the hook before each.
void sleep_in_slices(std::chrono::duration<double> time);

// The system's monotonic clock for code that waits for a device: its
// pauses are slept in slices, with the hook before each.
platform::MonotonicClock& waiting_clock();

}  // namespace kveltar::device

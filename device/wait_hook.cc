// The device waits' hook and the sliced poll and sleep that run it.
#include "device/wait_hook.h"

#include <algorithm>
#include <thread>
#include <utility>

namespace kveltar::device {
namespace {

using std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;

// The platform's monotonic clock, its pauses in slices with the hook.
class WaitingClock final : public platform::MonotonicClock {
 public:
  platform::Seconds now() override { return platform::monotonic_clock().now(); }
  void pause(platform::Seconds time) override { sleep_in_slices(time); }
};

// The hook in effect; set before the first wait, from the program's one thread.
std::function<void()>& wait_hook() {
  static std::function<void()> hook;
  return hook;
}

// The look breaker in effect, from the same one thread.
std::function<bool()>& breaker() {
  static std::function<bool()> breaker;
  return breaker;
}

}  // namespace

std::function<bool()> set_look_breaker(std::function<bool()> check) {
  return std::exchange(breaker(), std::move(check));
}

bool look_broken() {
  const std::function<bool()>& check = breaker();
  return check && check();
}

std::function<void()> set_wait_hook(std::function<void()> hook) {
  return std::exchange(wait_hook(), std::move(hook));
}

void run_wait_hook() {
  if (const std::function<void()>& hook = wait_hook()) hook();
}

// The slices end at a deadline of the steady clock, so that the hook's own
// time does not lengthen the poll.
int poll_in_slices(pollfd& fd, int timeout_ms) {
  const SteadyClock::time_point deadline = SteadyClock::now() + milliseconds(timeout_ms);
  for (;;) {
    run_wait_hook();
    int slice = static_cast<int>(WAIT_SLICE.count());
    if (timeout_ms >= 0) {
      const auto left = std::chrono::ceil<milliseconds>(deadline - SteadyClock::now()).count();
      slice = static_cast<int>(std::clamp<long long>(left, 0, slice));
    }
    const int answer = poll(&fd, 1, slice);
    if (answer != 0) return answer;
    if (timeout_ms >= 0 && SteadyClock::now() >= deadline) return 0;
  }
}

void sleep_in_slices(std::chrono::duration<double> time) {
  const SteadyClock::time_point deadline =
      SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(time);
  do {
    run_wait_hook();
    std::this_thread::sleep_for(
        std::min<SteadyClock::duration>(deadline - SteadyClock::now(), WAIT_SLICE));
  } while (SteadyClock::now() < deadline);
}

platform::MonotonicClock& waiting_clock() {
  static WaitingClock clock;
  return clock;
}

}  // namespace kveltar::device

// Waiting until a device has passed on every byte it was handed.
#include "platform/queue_drain.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <thread>

namespace kveltar::platform {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;

// How long the queue is looked at without a pause, and then the first pause
// between two looks and the longest: a socket on a quick network is
// acknowledged within tens of microseconds, and a sleep, however short, lasts
// some 50 us more than asked (the timer slack); a serial line at 9600 baud
// takes about a millisecond a byte.
constexpr microseconds LOOKING_WITHOUT_PAUSE{200};
constexpr microseconds FIRST_PAUSE{50};
constexpr microseconds LONGEST_PAUSE{10'000};

}  // namespace

int wait_until_queue_empty(const QueueLook& look, milliseconds no_progress_timeout) {
  int last = 0;
  if (const int error = look(last); error != 0) return error;
  const SteadyClock::time_point start = SteadyClock::now();
  SteadyClock::time_point deadline = start + no_progress_timeout;
  microseconds pause = FIRST_PAUSE;
  while (last > 0) {
    const SteadyClock::time_point now = SteadyClock::now();
    if (now >= deadline) return ETIMEDOUT;
    if (now - start < LOOKING_WITHOUT_PAUSE) {
      std::this_thread::yield();
    } else {
      std::this_thread::sleep_for(std::min<SteadyClock::duration>(pause, deadline - now));
      pause = std::min(pause * 2, LONGEST_PAUSE);
    }
    int queued = 0;
    if (const int error = look(queued); error != 0) return error;
    if (queued < last) deadline = SteadyClock::now() + no_progress_timeout;
    last = queued;
  }
  return 0;
}

int wait_until_writable(int fd, milliseconds timeout) {
  const SteadyClock::time_point deadline = SteadyClock::now() + timeout;
  for (;;) {
    const milliseconds left = std::chrono::ceil<milliseconds>(deadline - SteadyClock::now());
    if (left <= milliseconds::zero()) return ETIMEDOUT;
    pollfd ready{fd, POLLOUT, 0};
    const int answer = poll(&ready, 1, static_cast<int>(left.count()));
    if (answer < 0 && errno != EINTR) return errno;
    if (answer <= 0) continue;
    if ((ready.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return EPIPE;
    return 0;
  }
}

}  // namespace kveltar::platform

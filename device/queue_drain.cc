// Waiting until a device has passed on every byte it was handed.
#include "device/queue_drain.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "device/no_progress_watch.h"
#include "device/wait_hook.h"

namespace kveltar::device {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

// How long the queue is looked at without a pause, and then the first pause
// between two looks and the longest: a socket on a quick network is
// acknowledged within tens of microseconds, and a sleep, however short, lasts
// some 50 us more than asked (the timer slack); a serial line at 9600 baud
// takes about a millisecond a byte.
constexpr microseconds LOOKING_WITHOUT_PAUSE{200};
constexpr microseconds FIRST_PAUSE{50};
constexpr microseconds LONGEST_PAUSE{10'000};
// What a pause counts towards the time-out at most, beyond what it asked:
// the timer slack; a pause that lasts longer was stopped by job control.
constexpr microseconds PAUSE_SLACK{1'000};

}  // namespace

// The time-out counts the pauses between looks (see no_progress_watch.h).
int wait_until_queue_empty(const QueueLook& look, milliseconds no_progress_timeout) {
  int last = 0;
  if (const int error = look(last); error != 0) return error;
  NoProgressWatch watch(no_progress_timeout);
  const Seconds start = waiting_clock().now();
  microseconds pause = FIRST_PAUSE;
  while (last > 0) {
    if (watch.expired()) return ETIMEDOUT;
    run_wait_hook();
    const Seconds began = waiting_clock().now();
    if (began - start < LOOKING_WITHOUT_PAUSE) {
      std::this_thread::yield();
      watch.looked(began, waiting_clock().now(), LOOKING_WITHOUT_PAUSE);
    } else {
      std::this_thread::sleep_for(pause);
      watch.looked(began, waiting_clock().now(), pause + PAUSE_SLACK);
      pause = std::min(pause * 2, LONGEST_PAUSE);
    }
    int queued = 0;
    if (const int error = look(queued); error != 0) return error;
    if (queued < last) watch.restart();
    last = queued;
  }
  return 0;
}

// The time-out counts the polls (see no_progress_watch.h).
int wait_until_writable(int fd, milliseconds timeout) {
  NoProgressWatch watch(timeout);
  for (;;) {
    if (watch.expired()) return ETIMEDOUT;
    const milliseconds asked = watch.left();
    pollfd ready{fd, POLLOUT, 0};
    const Seconds began = waiting_clock().now();
    const int answer = poll_in_slices(ready, static_cast<int>(asked.count()));
    if (answer < 0 && errno == EINTR) {
      watch.restart();
      continue;
    }
    if (answer < 0) return errno;
    watch.looked(began, waiting_clock().now(), asked);
    if (answer == 0) continue;
    if ((ready.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return EPIPE;
    return 0;
  }
}

}  // namespace kveltar::device

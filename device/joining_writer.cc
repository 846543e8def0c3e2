// The joining writer: bytes a busy device refuses join its next write.
#include "device/joining_writer.h"

#include <algorithm>
#include <cerrno>

namespace kveltar::device {
namespace {

using std::chrono::milliseconds;

// The pause before trying again when the device said it was ready and then
// refused the bytes anyway: the parallel port driver has no wait of its own,
// and without the pause the retries would spin.
constexpr Seconds RETRY_PAUSE{0.005};

// True when a write that took nothing says the device is busy.
bool refused_as_busy(ssize_t written) {
  return written == 0 || errno == EAGAIN || errno == EWOULDBLOCK;
}

}  // namespace

JoiningWriter::JoiningWriter(DevicePort& port, MonotonicClock& clock,
                             milliseconds no_progress_timeout, milliseconds status_interval,
                             Pacing pacing)
    : port_(port),
      clock_(clock),
      no_progress_timeout_(no_progress_timeout),
      status_interval_(status_interval),
      pacing_(pacing) {}

// With nothing held the bytes go straight to the device, the usual case on a
// device that keeps up; only what it refuses is copied.
std::optional<DeviceFailure> JoiningWriter::write(std::string_view bytes) {
  if (failure_) return failure_;
  if (held_.empty()) {
    const std::optional<std::size_t> taken = offer(bytes);
    if (!taken) return failure_;
    if (*taken < bytes.size()) held_.assign(bytes.substr(*taken));
  } else {
    held_.append(bytes);
    if (const auto failure = write_held()) return failure;
  }
  while (held_.size() > HOLD_LIMIT) {
    if (const auto failure = wait_and_write()) return failure;
  }
  return std::nullopt;
}

// The program turns to the operator after a flush: the device's round ends
// there, so that the pause is not taken for the device's time.
std::optional<DeviceFailure> JoiningWriter::flush() {
  if (failure_) return failure_;
  while (!held_.empty()) {
    if (const auto failure = wait_and_write()) return failure;
  }
  pace_.rest();
  return std::nullopt;
}

// A socket's rounds are not bounded: against a printer with a window of a few
// hundred bytes, the statements held while the first round rested went out
// joined in writes of WRITE_LIMIT, which waited for the window to open wide
// and held the printer back, where a statement a send keeps it fed.
std::size_t JoiningWriter::offer_limit() const {
  if (pacing_ == Pacing::QUEUE_SHOWN) return WRITE_LIMIT;
  return std::min(pace_.offer_limit(), WRITE_LIMIT);
}

// A write interrupted by a signal is made again; a busy device, or the end
// of what its pace allows now, ends the offer.
std::optional<std::size_t> JoiningWriter::offer(std::string_view bytes) {
  std::size_t taken = 0;
  while (taken < bytes.size()) {
    const std::size_t limit = offer_limit();
    if (limit == 0) break;
    const ssize_t written =
        port_.write_some(bytes.data() + taken, std::min(bytes.size() - taken, limit));
    if (written > 0) {
      taken += static_cast<std::size_t>(written);
      pace_.took(static_cast<std::size_t>(written));
      continue;
    }
    if (refused_as_busy(written)) {
      pace_.refused();
      break;
    }
    if (errno == EINTR) continue;
    fail(port_.failure_of(errno));
    return std::nullopt;
  }
  return taken;
}

std::optional<DeviceFailure> JoiningWriter::write_held() {
  const std::optional<std::size_t> taken = offer(held_);
  if (!taken) return failure_;
  held_.erase(0, *taken);
  return std::nullopt;
}

// The time-out counts only the looks that find the device taking nothing
// (see no_progress_watch.h); a queue the driver reports growing shorter is
// progress too. Paper out ends the wait at the next look at the status; any
// other state waits on (a USB printer's driver never turns it into an error
// of a non-blocking write). While the device is given the rest of its
// round's time nothing is counted: the writer, not the device, waits then.
std::optional<DeviceFailure> JoiningWriter::wait_and_write() {
  NoProgressWatch watch(no_progress_timeout_);
  std::optional<std::size_t> last_queued;
  bool said_ready = false;
  for (;;) {
    if (watch.expired()) return fail(port_.failure_of(ETIMEDOUT));
    if (said_ready) {
      const Seconds began = clock_.now();
      clock_.pause(RETRY_PAUSE);
      watch.looked(began, clock_.now(), RETRY_PAUSE);
    }
    const milliseconds asked = std::min(watch.left(), status_interval_);
    const Seconds began = clock_.now();
    // A first look that does not wait tells the pace whether the device is busy.
    WaitAnswer answer = port_.wait_writable(milliseconds::zero());
    if (answer == WaitAnswer::NOT_YET) {
      pace_.refused();
      answer = port_.wait_writable(asked);
    }
    const Seconds ended = clock_.now();
    said_ready = false;
    if (answer == WaitAnswer::INTERRUPTED) {
      watch.restart();
      continue;
    }
    if (answer == WaitAnswer::NOT_YET) {
      watch.looked(began, ended, asked);
      const DeviceStatus status = port_.status();
      if (status.out_of_paper) return fail(DeviceFailure::OUT_OF_PAPER);
      if (status.queued && last_queued && *status.queued < *last_queued) watch.restart();
      last_queued = status.queued;
      continue;
    }
    watch.looked(began, ended, asked);
    if (offer_limit() == 0) {
      clock_.pause(pace_.round_ends_at() - ended);
      continue;
    }
    const std::size_t before = held_.size();
    if (const auto failure = write_held()) return failure;
    if (held_.size() < before) return std::nullopt;
    said_ready = true;
  }
}

std::optional<DeviceFailure> JoiningWriter::fail(DeviceFailure failure) {
  failure_ = failure;
  held_.clear();
  return failure;
}

}  // namespace kveltar::device

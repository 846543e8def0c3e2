// The joining writer: bytes a busy device refuses join its next write.
#include "platform/joining_writer.h"

#include <algorithm>
#include <cerrno>
#include <thread>

namespace kveltar::platform {
namespace {

using std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;

// The pause before trying again when the device said it was ready and then
// refused the bytes anyway: the parallel port driver has no wait of its own,
// and without the pause the retries would spin.
constexpr milliseconds RETRY_PAUSE{5};

// What one round of writes without waiting did: the bytes taken, and the
// errno that stopped it (0 when the device took all or was busy).
struct Progress {
  std::size_t taken = 0;
  int error = 0;
};

// Writes bytes while the device takes them: a write interrupted by a signal
// is made again, a busy device (EAGAIN, or nothing taken) ends the round.
Progress write_while_taken(DevicePort& port, std::string_view bytes) {
  Progress progress;
  while (progress.taken < bytes.size()) {
    const ssize_t written = port.write_some(bytes.data() + progress.taken, bytes.size() - progress.taken);
    if (written > 0) {
      progress.taken += static_cast<std::size_t>(written);
      continue;
    }
    if (written == 0 || errno == EAGAIN || errno == EWOULDBLOCK) break;
    if (errno == EINTR) continue;
    progress.error = errno;
    break;
  }
  return progress;
}

}  // namespace

JoiningWriter::JoiningWriter(DevicePort& port, milliseconds no_progress_timeout,
                             milliseconds status_interval)
    : port_(port), no_progress_timeout_(no_progress_timeout), status_interval_(status_interval) {}

// With nothing held the bytes go straight to the device, the usual case on a
// device that keeps up; only what it refuses is copied.
std::optional<DeviceFailure> JoiningWriter::write(std::string_view bytes) {
  if (failure_) return failure_;
  if (held_.empty()) {
    const Progress progress = write_while_taken(port_, bytes);
    if (progress.error != 0) return fail(port_.failure_of(progress.error));
    held_.assign(bytes.substr(progress.taken));
  } else {
    held_.append(bytes);
    if (const auto failure = write_held()) return failure;
  }
  while (held_.size() > HOLD_LIMIT) {
    if (const auto failure = wait_and_write()) return failure;
  }
  return std::nullopt;
}

std::optional<DeviceFailure> JoiningWriter::flush() {
  if (failure_) return failure_;
  while (!held_.empty()) {
    if (const auto failure = wait_and_write()) return failure;
  }
  return std::nullopt;
}

std::optional<DeviceFailure> JoiningWriter::write_held() {
  const Progress progress = write_while_taken(port_, held_);
  held_.erase(0, progress.taken);
  if (progress.error != 0) return fail(port_.failure_of(progress.error));
  return std::nullopt;
}

// The time-out runs from the start of the wait: a slow printer that keeps
// taking bytes never reaches it. Paper out ends the wait at the next look at
// the status; any other state waits on (a USB printer's driver never turns
// it into an error of a non-blocking write).
std::optional<DeviceFailure> JoiningWriter::wait_and_write() {
  const SteadyClock::time_point deadline = SteadyClock::now() + no_progress_timeout_;
  bool said_ready = false;
  for (;;) {
    const milliseconds left = std::chrono::ceil<milliseconds>(deadline - SteadyClock::now());
    if (left <= milliseconds::zero()) return fail(port_.failure_of(ETIMEDOUT));
    if (said_ready) std::this_thread::sleep_for(std::min(left, RETRY_PAUSE));
    said_ready = port_.wait_writable(std::min(left, status_interval_));
    if (!said_ready) {
      if (port_.out_of_paper()) return fail(DeviceFailure::OUT_OF_PAPER);
      continue;
    }
    const std::size_t before = held_.size();
    if (const auto failure = write_held()) return failure;
    if (held_.size() < before) return std::nullopt;
  }
}

std::optional<DeviceFailure> JoiningWriter::fail(DeviceFailure failure) {
  failure_ = failure;
  held_.clear();
  return failure;
}

}  // namespace kveltar::platform

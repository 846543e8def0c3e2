// A scripted device port on a faked clock, for tests of the writer.
#include "testing/fake_device_port.h"

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "device/printer_errno.h"

namespace kveltar::device {
namespace {

// Faked times this close count as the same, against rounding.
constexpr double SAME_TIME = 1e-9;

}  // namespace

void FakeDevicePort::set_pace(double bytes_per_second, Taking taking, std::size_t queue_size) {
  pace_ = bytes_per_second;
  taking_ = taking;
  queue_size_ = queue_size;
}

std::size_t FakeDevicePort::unprinted() const {
  const double left = (busy_until_ - now_).count() * pace_;
  return left <= SAME_TIME ? 0 : static_cast<std::size_t>(std::ceil(left - SAME_TIME));
}

std::size_t FakeDevicePort::room_for(std::size_t size) const {
  if (pace_ == 0) return size;
  if (taking_ == Taking::WHOLE) return unprinted() == 0 ? size : 0;
  const std::size_t waiting = unprinted();
  return waiting >= queue_size_ ? 0 : std::min(size, queue_size_ - waiting);
}

Seconds FakeDevicePort::ready_at() const {
  if (taking_ == Taking::WHOLE) return busy_until_;
  return busy_until_ - Seconds(static_cast<double>(queue_size_ - 1) / pace_);
}

void FakeDevicePort::record_taken(const char* bytes, std::size_t count) {
  longest_gap_ = std::max(longest_gap_, now_ - last_taken_at_);
  last_taken_at_ = now_;
  taken_.append(bytes, count);
  if (pace_ > 0) {
    busy_until_ = std::max(busy_until_, now_) + Seconds(static_cast<double>(count) / pace_);
  }
}

// Gives the next scripted answer, or takes what the printer has room for.
ssize_t FakeDevicePort::write_some(const char* bytes, std::size_t size) {
  offered_.emplace_back(bytes, size);
  Answer answer = take(room_for(size));
  if (stopped_) {
    answer = busy();
  } else if (!answers_.empty()) {
    answer = answers_.front();
    answers_.pop_front();
  }
  if (answer.kind == Answer::BUSY || (answer.kind == Answer::TAKE && answer.count == 0)) {
    errno = EAGAIN;
    return -1;
  }
  if (answer.kind == Answer::FAIL) {
    errno = answer.error;
    return -1;
  }
  const std::size_t count = std::min(answer.count, size);
  record_taken(bytes, count);
  return static_cast<ssize_t>(count);
}

WaitAnswer FakeDevicePort::wait_writable(std::chrono::milliseconds timeout) {
  ++wait_count_;
  if (interruption_) {
    now_ += *interruption_;
    interruption_.reset();
    return WaitAnswer::INTERRUPTED;
  }
  const Seconds deadline = now_ + timeout;
  if (stopped_) {
    now_ = deadline;
    return WaitAnswer::NOT_YET;
  }
  if (room_for(1) > 0) return WaitAnswer::WRITABLE;
  if (ready_at() <= deadline) {
    now_ = std::max(now_, ready_at());
    return WaitAnswer::WRITABLE;
  }
  now_ = deadline;
  return WaitAnswer::NOT_YET;
}

DeviceStatus FakeDevicePort::status() {
  ++status_count_;
  DeviceStatus status{out_of_paper_, std::nullopt};
  if (pace_ > 0 && taking_ == Taking::QUEUE) status.queued = unprinted();
  return status;
}

DeviceFailure FakeDevicePort::failure_of(int error) { return failure_of_errno(error); }

}  // namespace kveltar::device

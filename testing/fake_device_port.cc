// A scripted device port for tests of the writers.
#include "testing/fake_device_port.h"

#include <algorithm>
#include <cerrno>
#include <thread>

#include "platform/printer_errno.h"

namespace kveltar::platform {

// Gives the next scripted answer, or takes everything.
ssize_t FakeDevicePort::write_some(const char* bytes, std::size_t size) {
  offered_.emplace_back(bytes, size);
  Answer answer = take(size);
  if (stopped_) {
    answer = busy();
  } else if (!answers_.empty()) {
    answer = answers_.front();
    answers_.pop_front();
  }
  if (answer.kind == Answer::BUSY) {
    errno = EAGAIN;
    return -1;
  }
  if (answer.kind == Answer::FAIL) {
    errno = answer.error;
    return -1;
  }
  const std::size_t count = std::min(answer.count, size);
  taken_.append(bytes, count);
  return static_cast<ssize_t>(count);
}

bool FakeDevicePort::wait_writable(std::chrono::milliseconds timeout) {
  ++wait_count_;
  if (stopped_) std::this_thread::sleep_for(timeout);
  return !stopped_;
}

bool FakeDevicePort::out_of_paper() {
  ++status_count_;
  return out_of_paper_;
}

DeviceFailure FakeDevicePort::failure_of(int error) { return failure_of_errno(error); }

}  // namespace kveltar::platform

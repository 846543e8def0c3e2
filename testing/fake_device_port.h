// Scripted system calls of a printer device, for testing the joining writer:
// each write takes what the script says, polls answer as the device's state
// says, and everything offered, taken and asked is recorded.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include "platform/joining_writer.h"

namespace kveltar::platform {

class FakeDevicePort final : public DevicePort {
 public:
  // What one write does: take up to count bytes, refuse them as busy (EAGAIN), or fail with errno.
  struct Answer {
    enum Kind { TAKE, BUSY, FAIL } kind;
    std::size_t count = 0;
    int error = 0;
  };
  static Answer take(std::size_t count) { return {Answer::TAKE, count, 0}; }
  static Answer busy() { return {Answer::BUSY, 0, 0}; }
  static Answer fail(int error) { return {Answer::FAIL, 0, error}; }

  // Queues answers for the next writes; once they are used up, every write
  // takes all it is offered.
  void script(std::vector<Answer> answers) { answers_.assign(answers.begin(), answers.end()); }
  // Makes every write refuse (busy) until further notice, and polls wait out their time-out.
  void stop() { stopped_ = true; }
  // Makes the status say out of paper.
  void set_out_of_paper() { out_of_paper_ = true; }

  ssize_t write_some(const char* bytes, std::size_t size) override;
  // Ready unless stopped; a stopped device's poll sleeps out its time-out, as poll(2) would.
  bool wait_writable(std::chrono::milliseconds timeout) override;
  bool out_of_paper() override;
  // The errno table; ETIMEDOUT is TIMEOUT.
  DeviceFailure failure_of(int error) override;

  // Every byte taken, in order.
  const std::string& taken() const { return taken_; }
  // The bytes offered to each write, in order.
  const std::vector<std::string>& offered() const { return offered_; }
  int wait_count() const { return wait_count_; }
  int status_count() const { return status_count_; }

 private:
  std::deque<Answer> answers_;
  bool stopped_ = false;
  bool out_of_paper_ = false;
  std::string taken_;
  std::vector<std::string> offered_;
  int wait_count_ = 0;
  int status_count_ = 0;
};

}  // namespace kveltar::platform

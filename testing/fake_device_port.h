// Scripted system calls of a printer device, for testing the joining writer,
// on a faked clock: each write takes what the script says or what a printer
// of a given pace takes, waits and pauses move the faked time on instead of
// sleeping, and everything offered, taken and asked is recorded.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "device/device_port.h"
#include "device/no_progress_watch.h"

namespace kveltar::device {

// The port is its own clock: the writer under test is given it as both.
class FakeDevicePort final : public DevicePort, public MonotonicClock {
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

  // How a printer of a pace takes writes.
  enum class Taking {
    WHOLE,  // a write only when it has printed the last one, taken whole (a USB transfer)
    QUEUE,  // into a queue of the given size while it has room, the queue's length told
  };

  // Queues answers for the next writes; once they are used up, every write
  // takes all it is offered (or what the printer of set_pace takes).
  void script(std::vector<Answer> answers) { answers_.assign(answers.begin(), answers.end()); }
  // Makes the device a printer that prints bytes_per_second, taking writes as said.
  void set_pace(double bytes_per_second, Taking taking, std::size_t queue_size = 0);
  // Makes every write refuse (busy) until further notice, and waits last their time-out.
  void stop() { stopped_ = true; }
  // Makes the status say out of paper.
  void set_out_of_paper() { out_of_paper_ = true; }
  // Makes the next wait end as interrupted by a signal, after the seconds
  // the program was stopped.
  void interrupt_next_wait(double stopped_seconds) { interruption_ = Seconds(stopped_seconds); }

  ssize_t write_some(const char* bytes, std::size_t size) override;
  // Ready when a write would take something now; otherwise moves the faked
  // time on until one would, or by the whole time-out.
  WaitAnswer wait_writable(std::chrono::milliseconds timeout) override;
  DeviceStatus status() override;
  // The errno table; ETIMEDOUT is TIMEOUT.
  DeviceFailure failure_of(int error) override;
  Seconds now() override { return now_; }
  void pause(Seconds time) override { now_ += time; }

  // Every byte taken, in order.
  const std::string& taken() const { return taken_; }
  // The bytes offered to each write, in order.
  const std::vector<std::string>& offered() const { return offered_; }
  int wait_count() const { return wait_count_; }
  int status_count() const { return status_count_; }
  // The longest stretch of faked time in which the device took nothing.
  Seconds longest_gap() const { return longest_gap_; }

 private:
  // The bytes the paced printer has not printed yet, at the faked time.
  std::size_t unprinted() const;
  // How many of size bytes the paced printer takes now (0: busy).
  std::size_t room_for(std::size_t size) const;
  // When the paced printer will take bytes again.
  Seconds ready_at() const;
  // Notes bytes taken now.
  void record_taken(const char* bytes, std::size_t count);

  std::deque<Answer> answers_;
  bool stopped_ = false;
  bool out_of_paper_ = false;
  std::optional<Seconds> interruption_;
  double pace_ = 0;
  Taking taking_ = Taking::WHOLE;
  std::size_t queue_size_ = 0;
  // When the paced printer has printed every byte it took.
  Seconds busy_until_{0};
  Seconds now_{0};
  Seconds last_taken_at_{0};
  Seconds longest_gap_{0};
  std::string taken_;
  std::vector<std::string> offered_;
  int wait_count_ = 0;
  int status_count_ = 0;
};

}  // namespace kveltar::device

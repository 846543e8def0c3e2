// When a writer's job is open and when the page time-out ends it: a job
// opens at its first byte, and a page printer ends it once nothing has come
// for the time-out after its last byte (each byte starts the time-out
// again), as a network printer ends a job whose sender keeps the line open.
// Times are seconds on the recorder's clock, given by the caller.
#pragma once

#include <optional>

namespace kveltar::emulator {

class JobTimer {
 public:
  explicit JobTimer(double page_timeout) : page_timeout_(page_timeout) {}

  // Bytes of the job arrived at the given time; they open it if it was not.
  void bytes_taken(double at) {
    open_ = true;
    last_byte_at_ = at;
  }
  // The job has ended (its writer closed, or its time-out passed).
  void end() { open_ = false; }
  bool open() const { return open_; }
  // When the time-out ends the open job: the page time-out after its last
  // byte; nothing when no job is open.
  std::optional<double> timeout_at() const {
    if (!open_) return std::nullopt;
    return last_byte_at_ + page_timeout_;
  }

 private:
  double page_timeout_;
  bool open_ = false;
  double last_byte_at_ = 0;
};

}  // namespace kveltar::emulator

// The recording printer: it takes what the writer sends on the line at the
// printer's pace, appends every byte to the output file as it is taken,
// sounds the horn for each bell printed, and holds the writer back while the
// printer has no room. A writer's close ends its job; the printer goes on
// printing what it holds.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "emulator/emulator_options.h"
#include "emulator/head_pace.h"
#include "emulator/horn.h"
#include "emulator/job_timer.h"
#include "emulator/line.h"

namespace kveltar::emulator {

class Recorder {
 public:
  // ending_signal is set by a signal handler; the run ends once it is not 0.
  Recorder(const Options& options, Line& line, int output, Horn& horn,
           const volatile std::sig_atomic_t& ending_signal);

  // Runs until a signal, a hang-up (--hang-up-after), or (when asked) the
  // writer's close and everything printed. False when the output file or the
  // horn's file failed.
  bool run();

  // Where each job ended, in bytes taken before its end, in order: the
  // paper is laid out with the same ends.
  const std::vector<std::uint64_t>& job_ends() const { return job_ends_; }

 private:
  using SteadyClock = std::chrono::steady_clock;
  enum class Taken { SOME, NOTHING, FILE_FAILED };

  // True when the writer has closed, everything is printed and the
  // emulator is to exit then (--exit-on-close).
  bool done_after_close() const;

  // The writer's job has ended: the printer prints what it holds unfinished.
  void end_job();

  // When the page time-out ends the job: a time after the last byte while
  // the printer holds a page that only a job's end prints.
  std::optional<double> page_timeout_at() const;

  // True when the count of bytes taken has reached the given limit.
  bool limit_reached(std::optional<std::uint64_t> limit) const;

  // Seconds since the emulator started, on the steady clock.
  double now() const;
  double seconds_at(SteadyClock::time_point when) const;

  // How long to wait for the next event: until the printer's next change
  // (room, a bell, the last byte printed) or the page time-out, but never
  // longer than longest_ms.
  timespec wait_time(int longest_ms) const;

  // Sounds the horn for every bell the head has printed by now, its time
  // after the first byte of its own job; false when the status line could
  // not be written.
  bool sound_printed_bells();

  // How many more bytes the printer takes now: its room, up to the next limit.
  std::uint64_t room_now();

  // Keeps the line stopped while anything the writer has sent waits in it or
  // the printer has no room; lets the writer go on only when the printer has
  // room and has taken everything sent, so that it is never further ahead
  // than what it writes before the printer sees its first byte.
  void hold_line(std::uint64_t room);

  // Reads what has arrived, up to the printer's room, into the file; notes
  // the writer's close. When the bytes are in the file, the writer already
  // meets the printer's state after them: a line stopped at a limit is stopped.
  Taken take();

  // At a signal: stops the line and takes what has already arrived (the rate
  // no longer counts, the limits do). False when the file failed.
  bool take_what_is_left();

  const Options& options_;
  Line& line_;
  int output_;
  Horn& horn_;
  const volatile std::sig_atomic_t& ending_signal_;
  std::unique_ptr<Pace> pace_;
  SteadyClock::time_point started_at_;
  std::uint64_t taken_ = 0;
  bool writer_seen_ = false;
  JobTimer job_;
  bool writer_closed_ = false;  // a writer has sent bytes and closed, none since
  std::vector<std::uint64_t> job_ends_;
  double job_first_byte_at_ = 0;  // seconds: the first byte of the job open or last ended
  // The first byte of the job of each bell taken and not yet printed, in
  // order: a bell printed after its job has ended counts from its own job.
  std::deque<double> bell_job_starts_;
};

}  // namespace kveltar::emulator

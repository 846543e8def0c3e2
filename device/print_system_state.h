// What the print system's answers say about a job and its destination:
// the IPP job state, job-state-reasons and printer-state-reasons turned
// into the printer's own terms.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "device/printer_device.h"

namespace kveltar::device {

// What one answer says: well, a failure now, or stalled (printing cannot go
// on until someone acts; a time-out once it lasts), with a row that says why.
struct StateVerdict {
  std::optional<DeviceFailure> failure;
  bool stalled = false;
  bool finished = false;  // the job is done with: nothing more to watch
  std::string reason;     // for the operator, when not well
};

// The printer's state (IPP printer-state: 3 idle, 4 processing, 5 stopped)
// and its printer-state-reasons. "media-empty-error", "media-needed" ->
// OUT_OF_PAPER; "media-jam-error", "door-open", any other "-error" ->
// FAULT; stopped, "paused", "offline-report", "connecting-to-device",
// "timed-out" -> stalled; "-warning" and "-report" reasons otherwise well.
StateVerdict judge_printer(int printer_state, const std::vector<std::string>& reasons);

// A job's state (IPP job-state: 3 pending, 4 held, 5 processing, 6 stopped,
// 7 canceled, 8 aborted, 9 completed): canceled or aborted -> FAULT, held or
// stopped -> stalled, completed -> finished.
StateVerdict judge_job(int job_id, int job_state);

// The server's answer to a look at a job.
struct JobAnswer {
  enum Status { ANSWERED, NOT_FOUND, REFUSED } status = ANSWERED;
  int job_state = 0;
  std::string refusal;  // the server's status text, when it refused
};

// A job the server no longer knows was done with and purged: finished. A
// look the server refuses for any other reason is a stall, its row the
// server's words, so that a job nobody tells about is never watched in
// silence. An answer is judged by its job state (judge_job).
StateVerdict judge_job_answer(int job_id, const JobAnswer& answer);

}  // namespace kveltar::device

// What the print system's answers say about a job and its destination:
// the IPP job state, job-state-reasons and printer-state-reasons turned
// into the printer's own terms.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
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
  bool passing = false;   // a stall that normally ends by itself (a backend connecting)
};

// The printer's state (IPP printer-state: 3 idle, 4 processing, 5 stopped)
// and its printer-state-reasons. "media-empty-error", "media-needed" ->
// OUT_OF_PAPER; "media-jam-error", "door-open", any other "-error" ->
// FAULT; stopped, "paused", "offline-report", "connecting-to-device",
// "timed-out" -> stalled, "connecting-to-device" alone a passing stall;
// "-warning" and "-report" reasons otherwise well.
StateVerdict judge_printer(int printer_state, const std::vector<std::string>& reasons);

// The printer's printer-state-message while it prints: a CUPS backend that
// cannot reach its printer says so there alone (the socket backend retries
// with no reason set), in the job's language, so the program's jobs ask
// for English (PRINT_SYSTEM_LANGUAGE). Such a message is a stall, any
// other nothing.
StateVerdict judge_printer_message(int printer_state, std::string_view message);

// The language of the program's jobs: their backends' messages in it.
inline constexpr char PRINT_SYSTEM_LANGUAGE[] = "en";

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

// The raw format the program sends a destination that lists `formats`
// (document-format-supported): "application/vnd.cups-raw" where listed,
// else "application/octet-stream", which asks the printer to tell the
// format from the first bytes; empty when it takes no raw document. A
// printer whose every other format is one that such a look tells
// (application/pdf, image/pwg-raster, image/jpeg...) takes none: it only
// auto-types those, and refuses other bytes at Send-Document.
std::string raw_format_of(const std::vector<std::string>& formats);

// The formats a destination prints, for the row of one that takes no raw
// document: `formats` without "application/octet-stream".
std::vector<std::string> printed_formats(const std::vector<std::string>& formats);

// True for an IPP status that asks the client to try again later:
// server-error-busy and server-error-service-unavailable.
bool is_busy(int ipp_status);

// When to ask a busy printer again: after 1, 1, 2, 3, 5, 8... seconds, as
// CUPS's own ipp backend does, until the requests have waited the limit in
// all; the last wait is cut to end at the limit.
class BusyBackoff {
 public:
  explicit BusyBackoff(std::chrono::milliseconds limit) : left_(limit) {}
  // The wait before the next request; none once the limit was waited.
  std::optional<std::chrono::milliseconds> next_wait();

 private:
  std::chrono::milliseconds left_;
  std::chrono::milliseconds wait_{1'000};
  std::chrono::milliseconds previous_wait_{0};
};

}  // namespace kveltar::device

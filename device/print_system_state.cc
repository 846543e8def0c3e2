// The print system's job and printer states in the printer's own terms.
#include "device/print_system_state.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>

namespace kveltar::device {
namespace {

// IPP's printer-state and job-state values.
constexpr int PRINTER_PROCESSING = 4;
constexpr int PRINTER_STOPPED = 5;
constexpr int JOB_HELD = 4;
constexpr int JOB_STOPPED = 6;
constexpr int JOB_CANCELED = 7;
constexpr int JOB_ABORTED = 8;
constexpr int JOB_COMPLETED = 9;
// IPP's statuses that ask the client to try again later.
constexpr int SERVER_ERROR_SERVICE_UNAVAILABLE = 0x0502;
constexpr int SERVER_ERROR_BUSY = 0x0507;

// What CUPS's backends (socket, ipp, lpd) say, in English, while they
// cannot reach the printer and try again.
constexpr std::string_view UNREACHABLE_MESSAGES[] = {
    "The printer may not exist or is unavailable at this time.",
    "The printer is unreachable at this time.",
    "The printer is not responding.",
    "The printer did not respond.",
    "The printer is not connected.",
};

// The raw formats, the print system's own first: the bytes go to the printer unchanged.
constexpr std::string_view CUPS_RAW = "application/vnd.cups-raw";
constexpr std::string_view AUTO_TYPED = "application/octet-stream";
// The formats an IPP printer tells from a document's first bytes.
constexpr std::string_view TOLD_BY_FIRST_BYTES[] = {
    "application/pdf", "application/postscript", "image/jpeg",
    "image/png",       "image/pwg-raster",       "image/urf",
};

bool contains(const std::vector<std::string>& values, std::string_view value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

// True when the printer's formats besides auto-typing are all told by first bytes.
bool auto_types_only_page_formats(const std::vector<std::string>& formats) {
  const std::vector<std::string> printed = printed_formats(formats);
  return !printed.empty() && std::all_of(printed.begin(), printed.end(), [](const auto& format) {
    return std::find(std::begin(TOLD_BY_FIRST_BYTES), std::end(TOLD_BY_FIRST_BYTES), format) !=
           std::end(TOLD_BY_FIRST_BYTES);
  });
}

// A reason's keyword and its severity suffix ("" when it has none).
struct SplitReason {
  std::string_view keyword;
  std::string_view severity;
};

// "media-empty-error" -> {"media-empty", "error"}; "paused" -> {"paused", ""}.
SplitReason split_reason(std::string_view reason) {
  for (const std::string_view severity : {"error", "warning", "report"}) {
    const std::size_t suffix = severity.size() + 1;
    if (reason.size() > suffix && reason.ends_with(severity) &&
        reason[reason.size() - suffix] == '-') {
      return {reason.substr(0, reason.size() - suffix), severity};
    }
  }
  return {reason, ""};
}

// What a reason keyword means for the run, strongest first.
enum class ReasonEffect { OUT_OF_PAPER, FAULT, STALLED, PASSING_STALL };

struct ReasonMeaning {
  std::string_view keyword;
  ReasonEffect effect;
  bool any_severity;  // false: only as an error (or with no suffix)
};

// The reasons the program acts on; any other "-error" reason is a fault.
constexpr ReasonMeaning REASON_MEANINGS[] = {
    {"media-empty", ReasonEffect::OUT_OF_PAPER, false},
    {"media-needed", ReasonEffect::OUT_OF_PAPER, false},
    {"media-jam", ReasonEffect::FAULT, false},
    {"door-open", ReasonEffect::FAULT, false},
    {"paused", ReasonEffect::STALLED, true},
    {"offline", ReasonEffect::STALLED, true},
    {"connecting-to-device", ReasonEffect::PASSING_STALL, true},
    {"timed-out", ReasonEffect::STALLED, true},
};

// The effect of one reason, if it has one.
std::optional<ReasonEffect> effect_of(std::string_view reason) {
  const SplitReason split = split_reason(reason);
  const bool as_error = split.severity.empty() || split.severity == "error";
  for (const ReasonMeaning& meaning : REASON_MEANINGS) {
    if (split.keyword == meaning.keyword && (meaning.any_severity || as_error)) {
      return meaning.effect;
    }
  }
  if (split.severity == "error") return ReasonEffect::FAULT;
  return std::nullopt;
}

// The verdict of the strongest reason: out of paper over a fault over a
// stall over a passing one.
StateVerdict verdict_of(ReasonEffect effect, const std::string& reason) {
  const std::string row = "The printer reports " + reason;
  switch (effect) {
    case ReasonEffect::OUT_OF_PAPER:
      return {DeviceFailure::OUT_OF_PAPER, false, false, row};
    case ReasonEffect::FAULT:
      return {DeviceFailure::FAULT, false, false, row};
    case ReasonEffect::PASSING_STALL:
      return {std::nullopt, true, false, row, true};
    case ReasonEffect::STALLED:
      break;
  }
  return {std::nullopt, true, false, row};
}

}  // namespace

StateVerdict judge_printer(int printer_state, const std::vector<std::string>& reasons) {
  std::optional<ReasonEffect> strongest;
  std::string strongest_reason;
  for (const std::string& reason : reasons) {
    const std::optional<ReasonEffect> effect = effect_of(reason);
    if (effect && (!strongest || *effect < *strongest)) {
      strongest = effect;
      strongest_reason = reason;
    }
  }
  // A printer stopped while its backend connects stays stopped: no stall that passes.
  const bool stopped = printer_state == PRINTER_STOPPED;
  if (strongest && !(stopped && *strongest == ReasonEffect::PASSING_STALL)) {
    return verdict_of(*strongest, strongest_reason);
  }
  if (stopped) return {std::nullopt, true, false, "The printer is stopped"};
  return {};
}

StateVerdict judge_printer_message(int printer_state, std::string_view message) {
  const bool unreachable =
      std::find(std::begin(UNREACHABLE_MESSAGES), std::end(UNREACHABLE_MESSAGES), message) !=
      std::end(UNREACHABLE_MESSAGES);
  if (printer_state != PRINTER_PROCESSING || !unreachable) return {};
  return {std::nullopt, true, false,
          "The printer cannot be reached (\"" + std::string(message) + "\")"};
}

StateVerdict judge_job(int job_id, int job_state) {
  const std::string job = "Print job " + std::to_string(job_id);
  switch (job_state) {
    case JOB_CANCELED:
      return {DeviceFailure::FAULT, false, true, job + " was canceled"};
    case JOB_ABORTED:
      return {DeviceFailure::FAULT, false, true, job + " was aborted"};
    case JOB_HELD:
      return {std::nullopt, true, false, job + " is held"};
    case JOB_STOPPED:
      return {std::nullopt, true, false, job + " is stopped"};
    case JOB_COMPLETED:
      return {std::nullopt, false, true, {}};
    default:
      return {};
  }
}

StateVerdict judge_job_answer(int job_id, const JobAnswer& answer) {
  switch (answer.status) {
    case JobAnswer::NOT_FOUND:
      return {std::nullopt, false, true, {}};
    case JobAnswer::REFUSED:
      return {std::nullopt, true, false,
              "Print job " + std::to_string(job_id) + ": " + answer.refusal};
    case JobAnswer::ANSWERED:
      break;
  }
  return judge_job(job_id, answer.job_state);
}

std::string raw_format_of(const std::vector<std::string>& formats) {
  if (contains(formats, CUPS_RAW)) return std::string(CUPS_RAW);
  if (contains(formats, AUTO_TYPED) && !auto_types_only_page_formats(formats)) {
    return std::string(AUTO_TYPED);
  }
  return {};
}

std::vector<std::string> printed_formats(const std::vector<std::string>& formats) {
  std::vector<std::string> printed;
  std::copy_if(formats.begin(), formats.end(), std::back_inserter(printed),
               [](const std::string& format) { return format != AUTO_TYPED; });
  return printed;
}

bool is_busy(int ipp_status) {
  return ipp_status == SERVER_ERROR_BUSY || ipp_status == SERVER_ERROR_SERVICE_UNAVAILABLE;
}

std::optional<std::chrono::milliseconds> BusyBackoff::next_wait() {
  if (left_ <= std::chrono::milliseconds::zero()) return std::nullopt;
  const std::chrono::milliseconds wait = std::min(wait_, left_);
  left_ -= wait;
  previous_wait_ = std::exchange(wait_, wait_ + previous_wait_);
  return wait;
}

}  // namespace kveltar::device

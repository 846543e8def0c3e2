// The print system's job and printer states in the printer's own terms.
#include "device/print_system_state.h"

#include <string_view>

namespace kveltar::device {
namespace {

// IPP's printer-state and job-state values.
constexpr int PRINTER_STOPPED = 5;
constexpr int JOB_HELD = 4;
constexpr int JOB_STOPPED = 6;
constexpr int JOB_CANCELED = 7;
constexpr int JOB_ABORTED = 8;
constexpr int JOB_COMPLETED = 9;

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

// What a reason keyword means for the run.
enum class ReasonEffect { OUT_OF_PAPER, FAULT, STALLED };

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
    {"connecting-to-device", ReasonEffect::STALLED, true},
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

// The verdict of the strongest reason: out of paper over a fault over a stall.
StateVerdict verdict_of(ReasonEffect effect, const std::string& reason) {
  const std::string row = "The printer reports " + reason;
  switch (effect) {
    case ReasonEffect::OUT_OF_PAPER:
      return {DeviceFailure::OUT_OF_PAPER, false, false, row};
    case ReasonEffect::FAULT:
      return {DeviceFailure::FAULT, false, false, row};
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
  if (strongest) return verdict_of(*strongest, strongest_reason);
  if (printer_state == PRINTER_STOPPED)
    return {std::nullopt, true, false, "The printer is stopped"};
  return {};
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

}  // namespace kveltar::device

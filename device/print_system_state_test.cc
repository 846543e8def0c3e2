// Tests of what the print system's job and printer states mean for the run.
#include "device/print_system_state.h"

#include <gtest/gtest.h>

namespace kveltar::device {
namespace {

constexpr int IDLE = 3;
constexpr int PROCESSING = 4;
constexpr int STOPPED = 5;

TEST(PrintSystemState, PrinterReasonsGiveTheProgramsFailures) {
  struct Case {
    int state;
    std::vector<std::string> reasons;
    std::optional<DeviceFailure> failure;
    bool stalled;
    std::string reason;
  };
  const Case cases[] = {
      {IDLE, {"none"}, std::nullopt, false, ""},
      {PROCESSING, {"cups-waiting-for-job-completed"}, std::nullopt, false, ""},
      {PROCESSING, {"media-low-warning", "toner-low-report"}, std::nullopt, false, ""},
      {PROCESSING,
       {"media-empty-error"},
       DeviceFailure::OUT_OF_PAPER,
       false,
       "The printer reports media-empty-error"},
      {PROCESSING,
       {"media-empty"},
       DeviceFailure::OUT_OF_PAPER,
       false,
       "The printer reports media-empty"},
      {PROCESSING,
       {"media-needed-error"},
       DeviceFailure::OUT_OF_PAPER,
       false,
       "The printer reports media-needed-error"},
      {PROCESSING, {"media-empty-warning"}, std::nullopt, false, ""},
      {PROCESSING,
       {"media-jam-error"},
       DeviceFailure::FAULT,
       false,
       "The printer reports media-jam-error"},
      {PROCESSING, {"door-open"}, DeviceFailure::FAULT, false, "The printer reports door-open"},
      {PROCESSING, {"door-open-warning"}, std::nullopt, false, ""},
      {PROCESSING,
       {"marker-supply-empty-error"},
       DeviceFailure::FAULT,
       false,
       "The printer reports marker-supply-empty-error"},
      {PROCESSING, {"offline-report"}, std::nullopt, true, "The printer reports offline-report"},
      {PROCESSING,
       {"connecting-to-device"},
       std::nullopt,
       true,
       "The printer reports connecting-to-device"},
      {PROCESSING, {"timed-out"}, std::nullopt, true, "The printer reports timed-out"},
      {STOPPED, {"paused"}, std::nullopt, true, "The printer reports paused"},
      {STOPPED, {"none"}, std::nullopt, true, "The printer is stopped"},
      // The strongest reason wins: out of paper over a fault over a stall.
      {STOPPED,
       {"paused", "media-jam-error", "media-empty-error"},
       DeviceFailure::OUT_OF_PAPER,
       false,
       "The printer reports media-empty-error"},
      {STOPPED,
       {"offline-report", "cover-open-error"},
       DeviceFailure::FAULT,
       false,
       "The printer reports cover-open-error"},
      // A bare severity is no reason of its own.
      {PROCESSING, {"-error"}, std::nullopt, false, ""},
  };
  for (const Case& test : cases) {
    const StateVerdict verdict = judge_printer(test.state, test.reasons);
    const std::string shown = testing::PrintToString(test.reasons);
    EXPECT_EQ(verdict.failure, test.failure) << shown;
    EXPECT_EQ(verdict.stalled, test.stalled) << shown;
    EXPECT_EQ(verdict.reason, test.reason) << shown;
    EXPECT_FALSE(verdict.finished) << shown;
  }
}

TEST(PrintSystemState, JobStatesGiveFailuresStallsAndTheEnd) {
  struct Case {
    int state;
    std::optional<DeviceFailure> failure;
    bool stalled;
    bool finished;
    std::string reason;
  };
  const Case cases[] = {
      {3, std::nullopt, false, false, ""},  // pending
      {4, std::nullopt, true, false, "Print job 12 is held"},
      {5, std::nullopt, false, false, ""},  // processing
      {6, std::nullopt, true, false, "Print job 12 is stopped"},
      {7, DeviceFailure::FAULT, false, true, "Print job 12 was canceled"},
      {8, DeviceFailure::FAULT, false, true, "Print job 12 was aborted"},
      {9, std::nullopt, false, true, ""},  // completed
  };
  for (const Case& test : cases) {
    const StateVerdict verdict = judge_job(12, test.state);
    EXPECT_EQ(verdict.failure, test.failure) << test.state;
    EXPECT_EQ(verdict.stalled, test.stalled) << test.state;
    EXPECT_EQ(verdict.finished, test.finished) << test.state;
    EXPECT_EQ(verdict.reason, test.reason) << test.state;
  }
}

// A job the server will not tell about is a stall with the server's words,
// never a job that is well.
TEST(PrintSystemState, JobAnswersAreJudgedByTheServersStatusFirst) {
  const struct {
    JobAnswer answer;
    bool stalled;
    bool finished;
    std::string reason;
  } cases[] = {
      {{JobAnswer::NOT_FOUND, 0, {}}, false, true, ""},
      {{JobAnswer::REFUSED, 0, "Forbidden"}, true, false, "Print job 12: Forbidden"},
      {{JobAnswer::REFUSED, 9, "Internal Server Error"},
       true,
       false,
       "Print job 12: Internal Server Error"},
      {{JobAnswer::ANSWERED, 9, {}}, false, true, ""},
      {{JobAnswer::ANSWERED, 6, {}}, true, false, "Print job 12 is stopped"},
      {{JobAnswer::ANSWERED, 5, {}}, false, false, ""},
  };
  for (const auto& test : cases) {
    const StateVerdict verdict = judge_job_answer(12, test.answer);
    EXPECT_EQ(verdict.failure, std::nullopt) << test.reason;
    EXPECT_EQ(verdict.stalled, test.stalled) << test.reason;
    EXPECT_EQ(verdict.finished, test.finished) << test.reason;
    EXPECT_EQ(verdict.reason, test.reason);
  }
  EXPECT_EQ(judge_job_answer(12, {JobAnswer::ANSWERED, 7, {}}).failure, DeviceFailure::FAULT);
}

}  // namespace
}  // namespace kveltar::device

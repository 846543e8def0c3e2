// Tests of what the print system's job and printer states mean for the run.
#include "device/print_system_state.h"

#include <gtest/gtest.h>

namespace kveltar::device {
namespace {

// These repeat printer-state values that print_system_state.cc keeps in an unnamed namespace, out
// of reach from here. PROCESSING and STOPPED have to match the values judge_printer and
// judge_printer_message compare with; IDLE is a state neither of them singles out.
constexpr int IDLE = 3;
constexpr int PROCESSING = 4;
constexpr int STOPPED = 5;

// A reason is split into keyword and severity, then looked up. "media-empty-warning" finds the
// "media-empty" row, but that row counts only as an error or with no suffix, so the printer is
// well; "offline-report" finds a row that takes any severity and stalls.
// "marker-supply-empty-error" has no row and is a fault by its suffix alone.
TEST(PrintSystemState, PrinterReasonsGiveTheProgramsFailures) {
  struct Case {
    int state;
    std::vector<std::string> reasons;
    std::optional<DeviceFailure> failure;
    bool stalled;
    // The whole row text, with the reason as the printer sent it, suffix included; empty when the
    // verdict is well.
    std::string reason;
  };
  // The order of reasons in a list must not decide the verdict. With "paused", "media-jam-error",
  // "media-empty-error", each later reason has a smaller ReasonEffect than the one before and
  // replaces it, so the last one supplies the row. In the "-error" case nothing is left before the
  // suffix, so split_reason returns the text whole, with no severity, and the rule for unknown
  // errors does not apply.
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
  // The checks are EXPECT, not ASSERT, so one bad case does not hide the ones after it; the
  // reasons streamed into each check help tell which case failed.
  for (const Case& test : cases) {
    const StateVerdict verdict = judge_printer(test.state, test.reasons);
    const std::string shown = testing::PrintToString(test.reasons);
    EXPECT_EQ(verdict.failure, test.failure) << shown;
    EXPECT_EQ(verdict.stalled, test.stalled) << shown;
    EXPECT_EQ(verdict.reason, test.reason) << shown;
    // No printer state ends a job: only judge_job and judge_job_answer set finished.
    EXPECT_FALSE(verdict.finished) << shown;
  }
}

// Only a backend connecting is a stall that passes by itself; with a
// reason that needs someone, or the printer stopped, the stall stays.
TEST(PrintSystemState, ConnectingIsTheOnlyStallThatPasses) {
  struct Case {
    int state;
    std::vector<std::string> reasons;
    // Expected StateVerdict::passing. There is no field for stalled, because every case here is a
    // stall, passing or not.
    bool passing;
    std::string reason;
  };
  // "offline-report" wins over "connecting-to-device" although it comes second, since STALLED is
  // declared before PASSING_STALL and so compares as stronger. When the printer is stopped and
  // connecting is the strongest reason, judge_printer drops that reason and falls through to the
  // plain "The printer is stopped"; "paused" beside it still gives its own row.
  const Case cases[] = {
      {PROCESSING, {"connecting-to-device"}, true, "The printer reports connecting-to-device"},
      {PROCESSING,
       {"cups-waiting-for-job-completed", "connecting-to-device"},
       true,
       "The printer reports connecting-to-device"},
      {PROCESSING,
       {"connecting-to-device", "offline-report"},
       false,
       "The printer reports offline-report"},
      {STOPPED, {"connecting-to-device"}, false, "The printer is stopped"},
      {STOPPED, {"paused", "connecting-to-device"}, false, "The printer reports paused"},
      {PROCESSING, {"timed-out"}, false, "The printer reports timed-out"},
  };
  for (const Case& test : cases) {
    const StateVerdict verdict = judge_printer(test.state, test.reasons);
    const std::string shown = testing::PrintToString(test.reasons);
    EXPECT_TRUE(verdict.stalled) << shown;
    EXPECT_EQ(verdict.passing, test.passing) << shown;
    EXPECT_EQ(verdict.reason, test.reason) << shown;
  }
}

// A backend that cannot connect says so only in the printer's message.
TEST(PrintSystemState, PrinterMessagesOfAnUnreachablePrinterAreAStall) {
  // The message is compared as a whole string, so a text must be spelled here exactly as in
  // UNREACHABLE_MESSAGES, full stop included. The state matters as much: the same text stalls the
  // run only while the printer is processing.
  const struct {
    int state;
    std::string message;
    bool stalled;
  } cases[] = {
      {PROCESSING, "The printer may not exist or is unavailable at this time.", true},
      {PROCESSING, "The printer is unreachable at this time.", true},
      {PROCESSING, "The printer is not responding.", true},
      {PROCESSING, "The printer did not respond.", true},
      {PROCESSING, "The printer is not connected.", true},
      {PROCESSING, "The printer is in use.", false},  // another's job: it waits its turn
      {PROCESSING, "Waiting for printer to finish.", false},
      {PROCESSING, "Connecting to printer.", false},
      {PROCESSING, "", false},
      // Part of a message, or one left from a job that ended, is none.
      {PROCESSING, "The printer is unreachable", false},
      {IDLE, "The printer may not exist or is unavailable at this time.", false},
      {STOPPED, "The printer is not responding.", false},
  };
  for (const auto& test : cases) {
    const StateVerdict verdict = judge_printer_message(test.state, test.message);
    EXPECT_EQ(verdict.failure, std::nullopt) << test.message;
    EXPECT_EQ(verdict.stalled, test.stalled) << test.state << " " << test.message;
    // The row quotes the message itself, so the operator reads the backend's own words; a message
    // that is no stall leaves the row empty.
    EXPECT_EQ(verdict.reason,
              test.stalled ? "The printer cannot be reached (\"" + test.message + "\")" : "");
  }
}

// "application/octet-stream" is given up only when every other format is one told by first bytes.
// "application/vnd.hp-PCL" is not, so that list keeps auto-typing even with "application/pdf"
// beside it. A list of octet-stream alone also keeps it: nothing remains after filtering, and
// auto_types_only_page_formats checks for that because std::all_of is true for an empty range.
TEST(PrintSystemState, RawFormatIsTheQueuesOwnElseAutoTypingThatCanTakeIt) {
  const struct {
    std::vector<std::string> formats;
    std::string raw;
    // Compared in order: printed_formats keeps the order of the list. It drops only octet-stream,
    // so "application/vnd.cups-raw" stays in.
    std::vector<std::string> printed;
  } cases[] = {
      {{"application/octet-stream", "application/vnd.cups-raw", "application/pdf"},
       "application/vnd.cups-raw",
       {"application/vnd.cups-raw", "application/pdf"}},
      {{"application/octet-stream"}, "application/octet-stream", {}},
      {{"application/octet-stream", "application/vnd.hp-PCL", "application/pdf"},
       "application/octet-stream",
       {"application/vnd.hp-PCL", "application/pdf"}},
      // Auto-typing of page formats alone takes no raw bytes.
      {{"application/octet-stream", "application/pdf", "image/pwg-raster"},
       "",
       {"application/pdf", "image/pwg-raster"}},
      {{"application/pdf", "image/jpeg", "application/octet-stream", "image/urf"},
       "",
       {"application/pdf", "image/jpeg", "image/urf"}},
      {{"application/postscript", "image/png"}, "", {"application/postscript", "image/png"}},
      {{}, "", {}},
  };
  for (const auto& test : cases) {
    const std::string shown = testing::PrintToString(test.formats);
    EXPECT_EQ(raw_format_of(test.formats), test.raw) << shown;
    EXPECT_EQ(printed_formats(test.formats), test.printed) << shown;
  }
}

// The two statuses are matched one by one, not as a range: 0x0506 lies between them and is still
// not busy.
TEST(PrintSystemState, BusyIsTheStatusThatAsksToTryAgain) {
  EXPECT_TRUE(is_busy(0x0507));   // server-error-busy
  EXPECT_TRUE(is_busy(0x0502));   // server-error-service-unavailable
  EXPECT_FALSE(is_busy(0x0000));  // successful-ok
  EXPECT_FALSE(is_busy(0x0506));  // server-error-not-accepting-jobs: cupsreject
  EXPECT_FALSE(is_busy(0x0400));  // client-error-bad-request
  EXPECT_FALSE(is_busy(0x0500));  // server-error-internal-error
}

// The waits grow as CUPS's ipp backend's do and end exactly at the limit.
TEST(PrintSystemState, BusyBackoffGrowsUntilTheLimit) {
  // With 30 s, the first six waits add up to 20 s; the next would be 13 s but is cut to the 10 s
  // left. With 4.5 s, 4 s are gone after three waits, so the 3 s wait becomes 0.5 s. A limit met
  // exactly, as with 1 s, adds no zero wait at the end.
  const struct {
    std::chrono::milliseconds limit;
    std::vector<long> waits_ms;
  } cases[] = {
      {std::chrono::milliseconds{30'000}, {1'000, 1'000, 2'000, 3'000, 5'000, 8'000, 10'000}},
      {std::chrono::milliseconds{4'500}, {1'000, 1'000, 2'000, 500}},
      {std::chrono::milliseconds{1'000}, {1'000}},
      {std::chrono::milliseconds{0}, {}},
  };
  for (const auto& test : cases) {
    // next_wait uses up the object's remaining time, so each limit needs a fresh one.
    BusyBackoff backoff(test.limit);
    std::vector<long> waits;
    while (const auto wait = backoff.next_wait()) waits.push_back(static_cast<long>(wait->count()));
    EXPECT_EQ(waits, test.waits_ms) << test.limit.count();
    // Once the limit is spent, further calls keep returning nothing, since next_wait then returns
    // before it changes any state.
    EXPECT_EQ(backoff.next_wait(), std::nullopt);
  }
}

TEST(PrintSystemState, JobStatesGiveFailuresStallsAndTheEnd) {
  struct Case {
    // These are IPP job states, a different scale from the printer states at the top: 4 is held
    // here but processing there, so those constants must not be used in this table.
    int state;
    std::optional<DeviceFailure> failure;
    bool stalled;
    // True for canceled and aborted as well as completed: such a job is a failure and also needs
    // no more watching.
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
  // The REFUSED case with job state 9 shows the order: judge_job_answer returns on the status
  // before it looks at job_state, so a refusal is not taken for a completed job. Only ANSWERED
  // goes on to judge_job.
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
  // Checked apart from the table, whose loop expects no failure in any case: a canceled job's
  // fault has to come through from judge_job.
  EXPECT_EQ(judge_job_answer(12, {JobAnswer::ANSWERED, 7, {}}).failure, DeviceFailure::FAULT);
}

}  // namespace
}  // namespace kveltar::device

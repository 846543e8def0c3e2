// The elapsed time of whole runs whose clock does what real clocks do: a run
// across midnight, and a clock set back during the run.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/faked_clock.h"
#include "tests/e2e/harness.h"

namespace e2e {
namespace {

constexpr char ELAPSED_PREFIX[] = "     Elapsed time:";

class ClockSteps : public ProgramTest {
 protected:
  // A run from the start time to the stop time on the faked clock, with at
  // least the given real time between the start and the stop key; the
  // report's elapsed-time row.
  std::string run(const std::string& start_time, const std::string& stop_time,
                  std::chrono::milliseconds real_time) {
    start(printer_.device(), clock_.environment(), "One line\r\n");
    reach_start_prompt();
    clock_.set(start_time);
    start_run();
    std::this_thread::sleep_for(real_time);
    clock_.set(stop_time);
    const std::string elapsed = stop_run().row(11);
    leave_report();
    return elapsed;
  }

  EmulatedPrinter printer_{dir_};
  FakedClock clock_{dir_};
};

TEST_F(ClockSteps, RunAcrossMidnightGivesTheTrueTime) {
  EXPECT_EQ(run("2026-12-20 23:59:30", "2026-12-21 00:02:00.50", 0ms),
            std::string(ELAPSED_PREFIX) + "           150.50 seconds.");
}

// Set back 20 s on the same date: the time comes from the monotonic clock,
// which ran the real time of the run (at least 0.3 s here, a few at most),
// not a day less 20 s.
TEST_F(ClockSteps, ClockSetBackDuringTheRunGivesTheRealTime) {
  const std::string row = run("2026-12-20 12:00:20", "2026-12-20 12:00:00", 300ms);
  ASSERT_TRUE(row.starts_with(ELAPSED_PREFIX)) << row;
  const double seconds = std::stod(row.substr(std::string(ELAPSED_PREFIX).size()));
  EXPECT_GE(seconds, 0.3) << row;
  EXPECT_LT(seconds, 30.0) << row;
}

}  // namespace
}  // namespace e2e

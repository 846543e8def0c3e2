// The elapsed time of whole runs whose clock does what real clocks do: a run
// across midnight, summer time starting, and a clock set back during the run.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/e2e/faked_clock.h"
#include "tests/e2e/harness.h"

namespace e2e {
namespace {

constexpr char ELAPSED_PREFIX[] = "     Elapsed time:";

class ClockSteps : public ProgramTest {
 protected:
  // A run from the start time to the stop time on the faked clock (local
  // times in the zone, when one is given), with at least the given real time
  // between the start and the stop key; the report's elapsed-time row.
  std::string run(const std::string& start_time, const std::string& stop_time,
                  std::chrono::milliseconds real_time, const std::string& zone = "") {
    std::map<std::string, std::string> environment = clock_.environment();
    if (!zone.empty()) environment["TZ"] = zone;
    start(printer_.device(), environment, "One line\r\n");
    reach_start_prompt();
    clock_.set(start_time);
    terminal_.press({"Enter"});
    EXPECT_TRUE(terminal_.wait_for_text("Remember . . . press a key to stop the clock . . ."));
    std::this_thread::sleep_for(real_time);
    clock_.set(stop_time);
    terminal_.press({"Space"});
    EXPECT_TRUE(terminal_.wait_for_text("Hit any key to continue . . . ")) << terminal_.snapshot().dump();
    const std::string elapsed = terminal_.snapshot().row(11);
    terminal_.press({"Space"});
    EXPECT_EQ(terminal_.wait_for_exit(), EXIT_NORMAL);
    return elapsed;
  }

  EmulatedPrinter printer_{dir_};
  FakedClock clock_{dir_};
};

TEST_F(ClockSteps, RunAcrossMidnightGivesTheTrueTime) {
  EXPECT_EQ(run("2026-12-20 23:59:30", "2026-12-21 00:02:00.50", 0ms),
            std::string(ELAPSED_PREFIX) + "           150.50 seconds.");
}

// Summer time starts at 02:00 CET, which becomes 03:00 CEST: the hour the
// time of day skips is taken out.
TEST_F(ClockSteps, SummerTimeStartingDuringTheRunIsTakenOut) {
  EXPECT_EQ(run("2027-03-28 01:59:58", "2027-03-28 03:00:01.96", 0ms, "Europe/Berlin"),
            std::string(ELAPSED_PREFIX) + "             3.96 seconds.");
}

// The seconds of an elapsed-time row.
double seconds_of(const std::string& row) {
  EXPECT_TRUE(row.starts_with(ELAPSED_PREFIX)) << row;
  return std::stod(row.substr(std::string(ELAPSED_PREFIX).size()));
}

// Set back 10 s just after midnight: the date goes back too, which is no run
// of a day (less 6 s) but a clock set back; the time comes from the monotonic
// clock, as below.
TEST_F(ClockSteps, ClockSetBackAcrossMidnightGivesTheRealTime) {
  const double seconds = seconds_of(run("2026-12-21 00:00:01", "2026-12-20 23:59:54", 300ms));
  EXPECT_GE(seconds, 0.3);
  EXPECT_LT(seconds, 30.0);
}

// Set back 20 s on the same date: the time comes from the monotonic clock,
// which ran the real time of the run (at least 0.3 s here, a few at most),
// not a day less 20 s.
TEST_F(ClockSteps, ClockSetBackDuringTheRunGivesTheRealTime) {
  const double seconds = seconds_of(run("2026-12-20 12:00:20", "2026-12-20 12:00:00", 300ms));
  EXPECT_GE(seconds, 0.3);
  EXPECT_LT(seconds, 30.0);
}

}  // namespace
}  // namespace e2e

// Tests of telling a stalled printer from looks made now and then, with the
// print system's look rule among them.
#include "device/stall_watch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <vector>

#include "device/print_system_printer_device.h"
#include "testing/manual_clock.h"

namespace kveltar::device {
namespace {

using namespace std::chrono_literals;

using platform::ManualClock;

// Calls for a look every `step` seconds from `from` to `to`, as a device's
// watch() is called while the program waits; each due look finds the
// printer stalled or not as `stalled` says of its moment. The moment of the
// first look that finds the stall has lasted the time-out, or nothing.
std::optional<double> first_stall(StallWatch& watch, ManualClock& clock, double from, double to,
                                  double step, const std::function<bool(double)>& stalled) {
  const auto ticks = static_cast<int>(std::lround((to - from) / step));
  for (int tick = 0; tick <= ticks; ++tick) {
    const double at = from + tick * step;
    clock.now_ = Seconds(at);
    if (watch.look_due() && watch.looked(stalled(at))) return at;
  }
  return std::nullopt;
}

TEST(StallWatch, AStallThatLastsTheTimeOutEndsItResetByEveryLookThatFindsItWell) {
  const LookRule every_half_second{0.5s, 1s};
  const struct {
    const char* name;
    std::function<bool(double)> stalled;
    std::optional<double> stall_at;
  } cases[] = {
      {"stalled from the first look", [](double) { return true; }, 30.0},
      {"stalled from 10 s", [](double at) { return at >= 10 - 1e-9; }, 39.5},
      {"well at one look at 25 s", [](double at) { return std::abs(at - 25) > 1e-9; }, 55.0},
      {"well at every other look", [](double at) { return std::lround(at * 2) % 2 == 0; },
       std::nullopt},
      {"never stalled", [](double) { return false; }, std::nullopt},
  };
  for (const auto& test : cases) {
    ManualClock clock;
    StallWatch watch(30s, every_half_second, clock);
    EXPECT_EQ(first_stall(watch, clock, 0, 120, 0.1, test.stalled), test.stall_at) << test.name;
  }
}

TEST(StallWatch, LooksComeNoOftenerThanTheInterval) {
  const struct {
    Seconds interval;
    double step;
    std::vector<double> due;
  } cases[] = {
      {0.5s, 0.1, {0, 0.5, 1.0, 1.5, 2.0}},
      {0.5s, 0.3, {0, 0.6, 1.2, 1.8}},
      {0s, 0.5, {0, 0.5, 1.0, 1.5, 2.0}},
  };
  for (const auto& test : cases) {
    ManualClock clock;
    StallWatch watch(30s, {test.interval, 1s}, clock);
    std::vector<double> due;
    for (int tick = 0; tick * test.step <= 2.0 + 1e-9; ++tick) {
      const double at = tick * test.step;
      clock.now_ = Seconds(at);
      if (watch.look_due()) {
        due.push_back(std::round(at * 10) / 10);
        watch.looked(true);
      }
    }
    EXPECT_EQ(due, test.due) << test.interval.count() << " s looked at every " << test.step;
  }
}

// The program stopped by job control between two looks: the gap counts no
// more than the longest gap.
TEST(StallWatch, AGapCountsNoMoreThanTheLongestGap) {
  const struct {
    Seconds longest_gap;
    double stall_at;
  } cases[] = {
      {1s, 64.0},  // 10 s + 1 s + 19 s after the stop
      {6s, 59.0},  // 10 s + 6 s + 14 s
  };
  for (const auto& test : cases) {
    ManualClock clock;
    StallWatch watch(30s, {0.5s, test.longest_gap}, clock);
    const auto always = [](double) { return true; };
    EXPECT_FALSE(first_stall(watch, clock, 0, 10, 0.5, always));
    EXPECT_EQ(first_stall(watch, clock, 45, 120, 0.5, always), test.stall_at)
        << test.longest_gap.count();
    EXPECT_EQ(watch.stalled_seconds(), 30);
  }
}

// The print system is looked at every half second, so that a job canceled
// at 1.6 s is seen at 2.0 s; a stop counts two intervals and an answer's wait.
TEST(StallWatch, ThePrintSystemIsLookedAtEveryHalfSecond) {
  const LookRule rule = PrintSystemPrinterDevice::look_rule({});
  EXPECT_EQ(rule.interval, 0.5s);
  EXPECT_EQ(rule.longest_gap, 6s);
  ManualClock clock;
  StallWatch watch(NO_PROGRESS_TIMEOUT, rule, clock);
  std::optional<double> canceled_seen;
  for (int tick = 0; tick <= 200 && !canceled_seen; ++tick) {
    const double at = tick * 0.05;
    clock.now_ = Seconds(at);
    if (watch.look_due() && at >= 1.6 - 1e-9) canceled_seen = at;
  }
  ASSERT_TRUE(canceled_seen);
  EXPECT_NEAR(*canceled_seen, 2.0, 1e-6);
}

}  // namespace
}  // namespace kveltar::device

// Tests of telling a stalled queue from looks made now and then.
#include "device/queue_watch.h"
#include "testing/manual_clock.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace kveltar::device {
namespace {

using namespace std::chrono_literals;

using platform::ManualClock;

// Looks every quarter of a second from `from` to `to` (seconds), the queue's
// length at each moment given by `queued`; the moment of the first look
// that finds it stalled, or nothing.
std::optional<double> first_stall(QueueWatch& watch, ManualClock& clock, double from, double to,
                                  const std::function<std::size_t(double)>& queued) {
  for (double at = from; at <= to + 1e-9; at += 0.25) {
    clock.now_ = Seconds(at);
    if (watch.stalled(queued(at))) return at;
  }
  return std::nullopt;
}

TEST(QueueWatch, AQueueThatKeepsItsLengthStallsAfterTheTimeOut) {
  ManualClock clock;
  QueueWatch watch(30s, clock);
  const auto stall = first_stall(watch, clock, 0, 60, [](double) { return std::size_t{700}; });
  ASSERT_TRUE(stall);
  EXPECT_DOUBLE_EQ(*stall, 30.0) << "30 s after the first look that found 700";
}

TEST(QueueWatch, AnEmptyQueueNeverStalls) {
  ManualClock clock;
  QueueWatch watch(30s, clock);
  EXPECT_FALSE(first_stall(watch, clock, 0, 90, [](double) { return std::size_t{0}; }));
}

// Any change of the queue's length at 20 s starts the count afresh there.
TEST(QueueWatch, ALengthThatChangesStartsTheCountAgain) {
  const struct {
    const char* name;
    std::function<std::size_t(double)> queued;
    double stall_at;
  } cases[] = {
      {"shrinks", [](double at) -> std::size_t { return at < 20 ? 700 : 650; }, 50.0},
      {"grows", [](double at) -> std::size_t { return at < 20 ? 700 : 900; }, 50.0},
      {"empty once", [](double at) -> std::size_t { return at == 20 ? 0 : 700; }, 50.25},
      {"shrinks by a byte a second",
       [](double at) -> std::size_t { return 700 - static_cast<std::size_t>(at); }, -1},
  };
  for (const auto& test : cases) {
    ManualClock clock;
    QueueWatch watch(30s, clock);
    const auto stall = first_stall(watch, clock, 0, 120, test.queued);
    if (test.stall_at < 0) {
      EXPECT_FALSE(stall) << test.name << ": stalled at " << stall.value_or(0);
    } else {
      EXPECT_EQ(stall, test.stall_at) << test.name;
    }
  }
}

TEST(QueueWatch, BytesHandedOverSinceTheLastLookStartTheCountAgain) {
  ManualClock clock;
  QueueWatch watch(30s, clock);
  const auto seven_hundred = [](double) { return std::size_t{700}; };
  EXPECT_FALSE(first_stall(watch, clock, 0, 20, seven_hundred));
  watch.forget();
  EXPECT_EQ(first_stall(watch, clock, 20.25, 90, seven_hundred), 50.25);
}

// The program stopped by job control for 35 s between two looks: the gap
// counts one second, as the stop must not count.
TEST(QueueWatch, AGapLongerThanASecondCountsOneSecond) {
  ManualClock clock;
  QueueWatch watch(30s, clock);
  const auto seven_hundred = [](double) { return std::size_t{700}; };
  EXPECT_FALSE(first_stall(watch, clock, 0, 10, seven_hundred));
  EXPECT_EQ(first_stall(watch, clock, 45, 120, seven_hundred), 64.0) << "10 s + 1 s + 19 s";
}

}  // namespace
}  // namespace kveltar::device

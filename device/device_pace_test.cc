// Tests of a device's pace, round by round, on a faked clock.
#include "device/device_pace.h"

#include <gtest/gtest.h>

#include "testing/device_probe.h"
#include "testing/manual_clock.h"

namespace kveltar::device {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t NO_LIMIT_FROM = 8'192;

using platform::ManualClock;

class DevicePaceTest : public ::testing::Test {
 protected:
  ManualClock clock;
  DevicePace pace{NO_LIMIT_FROM, clock};
};

TEST_F(DevicePaceTest, BeforeAnyPaceARoundIsTheFirstRoundsBytes) {
  EXPECT_EQ(pace.offer_limit(), FIRST_ROUND_BYTES);
  pace.took(200);
  EXPECT_EQ(pace.offer_limit(), FIRST_ROUND_BYTES - 200);
  pace.took(56);
  EXPECT_EQ(pace.offer_limit(), 0u) << "held until the device has shown it has worked them off";
  EXPECT_EQ(pace.round_ends_at(), PUSHBACK_TIME);
}

// A device that takes a round, is busy and then takes again shows its pace:
// 600 bytes in 3 s is 200 a second, and the next round is 3 s of it.
TEST_F(DevicePaceTest, ABusyRoundTellsThePaceByItsTime) {
  pace.took(256);
  pace.refused();
  EXPECT_EQ(pace.offer_limit(), FIRST_ROUND_BYTES) << "a busy device is offered the next round";
  clock.pause(1.28s);
  pace.took(100);
  EXPECT_DOUBLE_EQ(DeviceProbe::bytes_per_second(pace), 200);
  EXPECT_EQ(pace.offer_limit(), 500u) << "600 bytes a round, 100 of them taken";
  pace.took(500);
  pace.refused();
  clock.pause(3s);
  pace.took(600);
  EXPECT_DOUBLE_EQ(DeviceProbe::bytes_per_second(pace), 200);
}

// A device never seen busy: a full round counts as taken in its shortest
// time, so the pace at most doubles a round, and a fast device is soon not
// bounded at all.
TEST_F(DevicePaceTest, ARoundTakenWithoutASignOfBusyAtMostDoublesThePace) {
  pace.took(256);
  pace.refused();
  clock.pause(2.56s);
  pace.took(300);  // 256 bytes in 2.56 s: 100 a second, rounds of 300
  ASSERT_DOUBLE_EQ(DeviceProbe::bytes_per_second(pace), 100);
  EXPECT_EQ(pace.offer_limit(), 0u);
  EXPECT_NEAR(pace.round_ends_at().count(), 2.56 + 1.5, 1e-9)
      << "half the time its pace needs for 300 bytes";
  clock.pause(1.5s);
  EXPECT_EQ(pace.offer_limit(), 300u);
  pace.took(600);
  EXPECT_DOUBLE_EQ(DeviceProbe::bytes_per_second(pace), 200);
}

TEST_F(DevicePaceTest, AFastDeviceIsNotBoundedAndARestEndsItsRound) {
  pace.took(256);
  clock.pause(PUSHBACK_TIME);
  pace.took(100);  // 256 bytes in 5 ms: 51.2 KB a second fill 8 KiB in far less than 3 s
  EXPECT_EQ(pace.offer_limit(), static_cast<std::size_t>(-1));
  pace.took(1'000'000);
  pace.rest();
  clock.pause(10s);
  pace.took(100);
  pace.refused();
  clock.pause(0.001s);
  pace.took(100);  // the 10 s at rest are not the device's: 100 bytes in 1 ms
  EXPECT_EQ(pace.offer_limit(), static_cast<std::size_t>(-1));
}

TEST_F(DevicePaceTest, ARoundWithTooLittleToSendTellsNothing) {
  pace.took(256);
  pace.refused();
  clock.pause(1.28s);
  pace.took(10);
  ASSERT_DOUBLE_EQ(DeviceProbe::bytes_per_second(pace), 200);
  clock.pause(10s);
  pace.took(10);  // the last round held 10 bytes, not a full round: no pace from it
  EXPECT_DOUBLE_EQ(DeviceProbe::bytes_per_second(pace), 200);
}

}  // namespace
}  // namespace kveltar::device

// The printer's pace, at given times: what it takes, when it prints the
// bells and when it wakes up next.
#include "emulator/print_pace.h"

#include <gtest/gtest.h>

#include <string>

namespace kveltar::tools {
namespace {

TEST(PrintPace, WithoutRateTakesEverythingAndPrintsItAtOnce) {
  PrintPace pace(0, 0);
  EXPECT_GT(pace.room(0), 1u << 30);
  pace.take("ab\acd\a", 2.5);
  EXPECT_EQ(pace.print_until(2.5), (std::vector<double>{2.5, 2.5}));
  EXPECT_TRUE(pace.idle());
  EXPECT_EQ(pace.next_change(), std::nullopt);
}

// The room the writer finds at each time, after taking what it was offered
// at time 0: a 0 buffer holds one byte behind the one being printed (or 5
// ms worth at high rates), a buffer holds its size.
TEST(PrintPace, RoomFollowsTheBufferAndTheRate) {
  struct Case {
    double rate;
    std::uint64_t buffer;
    std::uint64_t room_at_start;
    double later;
    std::uint64_t room_later;
  };
  const Case cases[] = {
      {10, 0, 1, 0.0, 1},         // the first byte goes straight to the head
      {10, 100, 100, 0.0, 1},     // 99 wait, the 100th is printing
      {10, 100, 100, 0.35, 4},    // bytes 1 to 3 printed since
      {100'000, 0, 500, 0.0, 1},  // 5 ms worth
      {100'000, 100, 500, 0.0, 1},
      {2'000, 4096, 4096, 1.0, 2001},
  };
  for (const Case& c : cases) {
    PrintPace pace(c.rate, c.buffer);
    const std::uint64_t room = pace.room(0);
    EXPECT_EQ(room, c.room_at_start) << c.rate << " cps, buffer " << c.buffer;
    pace.take(std::string(room, 'x'), 0);
    EXPECT_EQ(pace.room(c.later), c.room_later) << c.rate << " cps, buffer " << c.buffer;
  }
}

TEST(PrintPace, BellSoundsWhenItIsPrintedAfterEverythingBeforeIt) {
  PrintPace pace(10, 100);
  pace.take(std::string(50, 'x') + "\a" + std::string(20, 'y'), 1.0);
  EXPECT_TRUE(pace.print_until(5.99).empty());
  EXPECT_EQ(pace.next_change(), 6.0);
  EXPECT_EQ(pace.print_until(6.0), std::vector<double>{6.0});
  EXPECT_EQ(pace.next_change(), 8.0);  // the last byte
  EXPECT_TRUE(pace.print_until(8.5).empty());
  EXPECT_TRUE(pace.idle());
}

TEST(PrintPace, ReportsTheBellAtItsPrintTimeWhenLookedAtLate) {
  PrintPace pace(10, 100);
  pace.take("xx\a", 0);
  EXPECT_EQ(pace.print_until(30), std::vector<double>{0.2});
}

TEST(PrintPace, BellPrintedWhileLookingForRoomOrTakingIsStillReported) {
  PrintPace pace(10, 100);
  pace.take("\a", 0);
  pace.room(1);
  pace.take("x\a", 2);
  EXPECT_EQ(pace.room(3), 100u);
  EXPECT_EQ(pace.print_until(3), (std::vector<double>{0, 2.1}));
}

TEST(PrintPace, IdlePrinterSavesUpNoSpeed) {
  PrintPace pace(10, 0);
  pace.take("x", 0);
  pace.print_until(0);
  pace.room(10);
  pace.take("y\a", 10);
  EXPECT_EQ(pace.print_until(20), std::vector<double>{10.1});
}

TEST(PrintPace, BytesTakenWhileTheHeadIsBusyFollowWithoutAGap) {
  PrintPace pace(10, 0);
  pace.take("x", 0);
  pace.take("y", 0.05);  // the head prints it at 0.1
  EXPECT_EQ(pace.room(0.05), 0u);
  EXPECT_EQ(pace.next_change(), 0.1);
  EXPECT_EQ(pace.room(0.1), 1u);
  pace.take("\a", 0.12);
  EXPECT_EQ(pace.print_until(1), std::vector<double>{0.2});
}

TEST(PrintPace, WakesWhenRoomAppearsBeforeTheLastByte) {
  PrintPace pace(10, 4);
  pace.take("abcd", 0);  // a printed at 0
  pace.take("e", 0);     // full: b to e wait
  EXPECT_EQ(pace.room(0), 0u);
  EXPECT_EQ(pace.next_change(), 0.1);
}

}  // namespace
}  // namespace kveltar::tools

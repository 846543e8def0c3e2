// The printer's pace, at given times: what it takes, when it prints the
// bells and when it wakes up next; the head's and the laser printer's pages.
#include "emulator/dot_matrix_printer.h"
#include "emulator/head_pace.h"
#include "emulator/pace_setup.h"
#include "emulator/page_pace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kveltar::emulator {
namespace {

TEST(HeadPace, WithoutRateTakesEverythingAndPrintsItAtOnce) {
  HeadPace pace(0, 0);
  EXPECT_GT(pace.room(0), 1u << 30);
  pace.take("ab\acd\a", 2.5);
  EXPECT_EQ(pace.print_until(2.5), (std::vector<double>{2.5, 2.5}));
  EXPECT_TRUE(pace.idle());
  EXPECT_EQ(pace.next_change(), std::nullopt);
}

// The room the writer finds at each time, after taking what it was offered
// at time 0: a 0 buffer holds one byte behind the one being printed (or 20
// ms worth at high rates), a buffer holds its size.
TEST(HeadPace, RoomFollowsTheBufferAndTheRate) {
  struct Case {
    double rate;
    std::uint64_t buffer;
    std::uint64_t room_at_start;
    double later;
    std::uint64_t room_later;
  };
  const Case cases[] = {
      {10, 0, 1, 0.0, 1},          // the first byte goes straight to the head
      {10, 100, 100, 0.0, 1},      // 99 wait, the 100th is printing
      {10, 100, 100, 0.35, 4},     // bytes 1 to 3 printed since
      {100'000, 0, 2000, 0.0, 1},  // 20 ms worth
      {100'000, 100, 2000, 0.0, 1}, {2'000, 4096, 4096, 1.0, 2001},
  };
  for (const Case& c : cases) {
    HeadPace pace(c.rate, c.buffer);
    const std::uint64_t room = pace.room(0);
    EXPECT_EQ(room, c.room_at_start) << c.rate << " cps, buffer " << c.buffer;
    pace.take(std::string(room, 'x'), 0);
    EXPECT_EQ(pace.room(c.later), c.room_later) << c.rate << " cps, buffer " << c.buffer;
  }
}

// A full memory takes bytes again once it has room for half the least
// memory (10 ms of printing), not a byte at a time: at 10,000 cps the least
// memory is 200 bytes, and the printer wakes for 100 at a time. Its room is
// as before.
TEST(HeadPace, FullMemoryTakesBytesInBatches) {
  HeadPace pace(10'000, 0);
  pace.take(std::string(pace.room_to_take(0), 'x'), 0);  // 200: 20 ms
  EXPECT_EQ(pace.room(0.0015), 16u);                     // bytes 0 to 15 reached
  EXPECT_EQ(pace.room_to_take(0.0015), 0u);
  ASSERT_TRUE(pace.next_change());
  EXPECT_NEAR(*pace.next_change(), 0.0099, 1e-9);  // byte 99 reached
  EXPECT_EQ(pace.room_to_take(0.0099), 100u);
  // A slow printer's batch is a byte.
  HeadPace slow(10, 0);
  slow.take("ab", 0);
  EXPECT_EQ(slow.room_to_take(0.1), 1u);
}

TEST(HeadPace, BellSoundsWhenItIsPrintedAfterEverythingBeforeIt) {
  HeadPace pace(10, 100);
  pace.take(std::string(50, 'x') + "\a" + std::string(20, 'y'), 1.0);
  EXPECT_TRUE(pace.print_until(5.99).empty());
  EXPECT_EQ(pace.next_change(), 6.0);
  EXPECT_EQ(pace.print_until(6.0), std::vector<double>{6.0});
  EXPECT_EQ(pace.next_change(), 8.0);  // the last byte
  EXPECT_TRUE(pace.print_until(8.5).empty());
  EXPECT_TRUE(pace.idle());
}

TEST(HeadPace, ReportsTheBellAtItsPrintTimeWhenLookedAtLate) {
  HeadPace pace(10, 100);
  pace.take("xx\a", 0);
  EXPECT_EQ(pace.print_until(30), std::vector<double>{0.2});
}

TEST(HeadPace, BellPrintedWhileLookingForRoomOrTakingIsStillReported) {
  HeadPace pace(10, 100);
  pace.take("\a", 0);
  pace.room(1);
  pace.take("x\a", 2);
  EXPECT_EQ(pace.room(3), 100u);
  EXPECT_EQ(pace.print_until(3), (std::vector<double>{0, 2.1}));
}

TEST(HeadPace, IdlePrinterSavesUpNoSpeed) {
  HeadPace pace(10, 0);
  pace.take("x", 0);
  pace.print_until(0);
  pace.room(10);
  pace.take("y\a", 10);
  EXPECT_EQ(pace.print_until(20), std::vector<double>{10.1});
}

TEST(HeadPace, BytesTakenWhileTheHeadIsBusyFollowWithoutAGap) {
  HeadPace pace(10, 0);
  pace.take("x", 0);
  pace.take("y", 0.05);  // the head prints it at 0.1
  EXPECT_EQ(pace.room(0.05), 0u);
  EXPECT_EQ(pace.next_change(), 0.1);
  EXPECT_EQ(pace.room(0.1), 1u);
  pace.take("\a", 0.12);
  EXPECT_EQ(pace.print_until(1), std::vector<double>{0.2});
}

TEST(HeadPace, WakesWhenRoomAppearsBeforeTheLastByte) {
  HeadPace pace(10, 4);
  pace.take("abcd", 0);  // a printed at 0
  pace.take("e", 0);     // full: b to e wait
  EXPECT_EQ(pace.room(0), 0u);
  EXPECT_EQ(pace.next_change(), 0.1);
}

// Each byte its own time: the head reaches a byte when it is done with the
// one before it.
TEST(HeadPace, BytesOfTheirOwnTime) {
  struct Times final : ByteTime {
    double seconds_of(char byte) override { return byte == 'L' ? 1.0 : 0.25; }
  };
  HeadPace pace(4, 100, std::make_unique<Times>());
  pace.take("aLb\a", 0);  // a at 0, L at 0.25, b at 1.25, the bell at 1.5
  EXPECT_EQ(pace.next_change(), 1.5);
  EXPECT_EQ(pace.room(1.3), 99u);
  EXPECT_EQ(pace.print_until(5), std::vector<double>{1.5});
}

TEST(HeadPace, BellsTellWhenThePrinterLastStartedFromIdle) {
  HeadPace pace(8, 100);
  pace.take("xx", 1);       // from idle at 1, done at 1.25
  pace.take("y", 1.375);    // 0.125 s of nothing: the writer's own pace
  pace.take("\a", 1.4375);  // while y prints: reached at 1.5
  pace.take("z", 2);        // idle for 0.375 s: a new start
  pace.take("\a", 2.0625);
  EXPECT_EQ(pace.print_bells_until(5), (std::vector<PrintedBell>{{1.5, 1}, {2.125, 2}}));
}

// The times at which the bells were printed.
std::vector<double> times_of(const std::vector<PrintedBell>& bells) {
  std::vector<double> times;
  for (const PrintedBell& bell : bells) times.push_back(bell.at);
  return times;
}

// The laser printer's pages: each out once its bytes are in, no sooner than
// the first-page time after that and the page time after the one before.
TEST(PagePace, PagesComeOutAtThePagesPerMinute) {
  PagePace pace(60, 2, 1 << 20);  // a page a second, 2 s to the first
  pace.take("one\ftwo\f", 0);
  EXPECT_EQ(pace.next_change(), 2);
  EXPECT_EQ(pace.room(2.5), (1u << 20) - 4);
  pace.take("three\f", 5);  // idle since page 2 came out at 3
  EXPECT_EQ(pace.next_change(), 7);
  pace.take("\a", 5.5);  // on a page without text: when the pages before it are out
  EXPECT_FALSE(pace.idle());
  EXPECT_TRUE(pace.print_bells_until(6.9).empty());
  EXPECT_EQ(pace.print_bells_until(7), (std::vector<PrintedBell>{{7, 5}}));
  EXPECT_TRUE(pace.idle());
}

TEST(PagePace, PagesSentTogetherComeOutSixtyOverThePagesPerMinuteApart) {
  // Three pages, each with a bell, all in at 0: the first comes out after
  // the first-page time, each next one 60/ppm seconds after the one before.
  const struct {
    double ppm;
    double first_page;
    double gap;
  } cases[] = {
      {1, 0, 60}, {4, 0.5, 15}, {12, 0, 5}, {20, 1.5, 3}, {24, 0, 2.5}, {120, 0.25, 0.5},
  };
  for (const auto& c : cases) {
    PagePace pace(c.ppm, c.first_page, 1 << 20);
    pace.take("one\a\ftwo\a\fthree\a\f", 0);
    const std::vector<PrintedBell> out = {
        {c.first_page, 0}, {c.first_page + c.gap, 0}, {c.first_page + 2 * c.gap, 0}};
    EXPECT_EQ(pace.print_bells_until(c.first_page + 2 * c.gap), out) << c.ppm << " ppm";
  }
}

TEST(PagePace, PageSentLaterThanTheGapComesOutTheFirstPageTimeAfterItsLastByte) {
  // ppm 0 has no gap at all: each page only waits for its first-page time.
  const struct {
    double ppm;
    double second_page_in;
    double second_page_out;
  } cases[] = {
      {60, 5, 5.5},    // a page a second: 5 s later it waits only 0.5 s
      {60, 0.2, 1.5},  // sent 0.2 s after the first: 1 s after the first came out
      {0, 0.2, 0.7},
      {0, 0, 0.5},
  };
  for (const auto& c : cases) {
    PagePace pace(c.ppm, 0.5, 1 << 20);
    pace.take("one\a\f", 0);
    pace.take("two\a\f", c.second_page_in);
    const std::vector<double> out = {0.5, c.second_page_out};
    EXPECT_EQ(times_of(pace.print_bells_until(10)), out)
        << c.ppm << " ppm, in at " << c.second_page_in;
  }
}

TEST(PagePace, BellOnAPageWithTextSoundsWhenThatPageComesOut) {
  PagePace pace(20, 1, 1 << 20);
  pace.take("text\a more", 0);
  EXPECT_EQ(pace.next_change(), std::nullopt);  // the page is not complete
  pace.take("\f", 4);
  EXPECT_EQ(pace.print_bells_until(10), (std::vector<PrintedBell>{{5, 0}}));
}

TEST(PagePace, BellWithNothingToPrintSoundsAtOnce) {
  PagePace pace(20, 1, 1 << 20);
  pace.take(
      "\x1b"
      "E\a",
      3);
  EXPECT_EQ(pace.print_bells_until(3), (std::vector<PrintedBell>{{3, 3}}));
}

TEST(PagePace, MemoryHoldsThePagesNotYetOut) {
  PagePace pace(60, 0, 10);
  pace.take("abcd\f", 0);  // out at 0
  pace.take("efgh\f", 0);  // out at 1
  EXPECT_EQ(pace.room(0.5), 5u);
  EXPECT_EQ(pace.room(1), 10u);
  pace.take("0123456789", 2);   // a page that fills the memory alone
  EXPECT_EQ(pace.room(2), 0u);  // printed as it stands: out at 2
  EXPECT_EQ(pace.next_change(), 2);
  EXPECT_EQ(pace.room(2.5), 10u);
}

// A job ends once: its page is scheduled once, and the printer is idle
// once it is out (a page kept in the printer after its end left it never
// idle, and each later end scheduled it again a page time further on).
TEST(PagePace, JobsEndSchedulesItsPageOnce) {
  PagePace pace(20, 8, 2000);
  pace.take("Hello\r\n\a", 1);
  EXPECT_TRUE(pace.holds_unfinished_page());
  pace.end_of_job(2);
  pace.end_of_job(2.5);
  EXPECT_FALSE(pace.holds_unfinished_page());
  EXPECT_EQ(pace.next_change(), 10);
  EXPECT_EQ(pace.print_bells_until(10), (std::vector<PrintedBell>{{10, 1}}));
  EXPECT_TRUE(pace.idle());
  EXPECT_EQ(pace.next_change(), std::nullopt);
}

// The printer starts from idle when bytes come after a rest with no page
// waiting to come out, even onto a page that holds text already.
TEST(PagePace, RestWithAPartPageHeldIsIdle) {
  PagePace pace(20, 5, 1 << 20);
  pace.take("1", 0);  // a feature that prints a character
  pace.take("text\f\a", 2);
  EXPECT_EQ(pace.print_bells_until(10), (std::vector<PrintedBell>{{7, 2}}));
}

// The pace of the page commands on a 20 ppm printer with a 5 s first page:
// page k (from 0) of what comes in at 0 is out at 5 + 3k s, and the bell
// sounds when the page it is on is out (its last copy).
TEST(PagePace, PageCommandsAtTwentyPagesAMinute) {
  struct Case {
    std::string printed;
    double bell;
    const char* what;
  };
  std::string forty_one;
  for (int line = 0; line < 41; ++line) forty_one += "line\r\n";
  std::string sixty_one_cr;
  for (int line = 0; line < 61; ++line) sixty_one_cr += "x\r";
  const Case cases[] = {
      {"page\a\f", 5, "one page"},
      // Number of Copies: "prints the specified number of copies of each page".
      {"\x1b&l3Xpage\a\f", 5 + 2 * 3, "three copies: out at 5, 8 and 11 s"},
      {"\x1b&l2Xone\ftwo\a\f", 5 + 3 * 3, "two copies of two pages"},
      // Paper Source: "0 = Print the current page".
      {"page\a\x1b&l0H", 5, "Esc & l 0 H prints the page"},
      {"one\x1b&l0Htwo\a\f", 5 + 3, "the page after it is the second"},
      // Vertical Motion Index: 40 lines of 1/4 in fill the 10 in of text.
      {"\x1b&l12C" + forty_one + "\a\f", 5 + 3, "VMI 12: 41 lines on two pages"},
      {forty_one + "\a\f", 5, "41 lines at 6 lpi on one"},
      // Line Termination 1: CR=CR+LF, so 61 lines end in carriage returns.
      {"\x1b&k1G" + sixty_one_cr + "\a\f", 5 + 3, "CR adds LF: a second page"},
  };
  for (const Case& c : cases) {
    PagePace pace(20, 5, 1 << 20);
    pace.take(c.printed, 0);
    const std::vector<PrintedBell> bells = pace.print_bells_until(100);
    ASSERT_EQ(bells.size(), 1u) << c.what;
    EXPECT_NEAR(bells[0].at, c.bell, 1e-3) << c.what;
  }
}

// The memory holds a page until its last copy is out.
TEST(PagePace, MemoryHoldsAPageUntilItsLastCopyIsOut) {
  PagePace pace(60, 0, 100);
  pace.take("\x1b&l3Xabcd\f", 0);  // 10 bytes; out at 0, 1 and 2
  EXPECT_EQ(pace.room(1.5), 90u);
  EXPECT_EQ(pace.next_change(), 2);
  EXPECT_EQ(pace.room(2), 100u);
}

TEST(PagePace, EndOfJobPrintsThePageHeld) {
  PagePace pace(60, 0.5, 1 << 20);
  pace.take("last\a", 1);
  pace.end_of_job(2);
  EXPECT_EQ(pace.print_bells_until(3), (std::vector<PrintedBell>{{2.5, 1}}));
}

// The dot-matrix printer's pace from its model: the bell after a line is
// printed once the head has done the line and the paper has fed, on either
// head, each seeking logically (the blanks at the ends skipped), at its own
// feed.
TEST(HeadPace, DotMatrixBellAfterTheLineAndItsFeed) {
  struct Case {
    int pins;
    double bell;
    const char* what;
  };
  const Case cases[] = {
      {9, 0.02 + FEED_START_SECONDS + 1.0 / 6 / FEED_INCHES_PER_SECOND,
       "9 pins: the blanks at the ends skipped"},
      {24, 0.02 + FEED_START_SECONDS_24_PIN + 1.0 / 6 / FEED_INCHES_PER_SECOND_24_PIN,
       "24 pins: the blanks at the ends skipped"},
  };
  for (const Case& c : cases) {
    PaceSetup setup;
    setup.printer = PrinterSetup{PrinterKind::DOT_MATRIX, false, 100, PaperSize::LETTER, c.pins};
    setup.buffer = 4096;
    const std::unique_ptr<Pace> pace = make_pace(setup);
    pace->take("   xx   \r\n\a", 1);
    EXPECT_EQ(pace->print_bells_until(100).size(), 1u) << c.what;
    const std::unique_ptr<Pace> again = make_pace(setup);
    again->take("   xx   \r\n\a", 1);
    ASSERT_TRUE(again->next_change()) << c.what;
    EXPECT_NEAR(*again->next_change(), 1 + c.bell, 1e-9) << c.what;
  }
}

// When the last bell of the bytes is printed, sent by a writer that sends
// as much as the printer has room for each time it looks, its bytes
// arriving latency seconds after the look (the first at latency).
double bell_with_a_writer(const PaceSetup& setup, const std::string& bytes, double latency) {
  const std::unique_ptr<Pace> pace = make_pace(setup);
  double now = 0;
  std::vector<PrintedBell> bells;
  for (std::size_t sent = 0; sent < bytes.size();) {
    const std::uint64_t room = pace->room_to_take(now);
    if (room == 0) {
      const std::optional<double> next = pace->next_change();
      if (!next) {
        ADD_FAILURE() << "no room and no change to come at " << now << " s";
        return 0;
      }
      now = std::max(*next, now + 1e-6);  // a look takes a microsecond at least
      continue;
    }
    now += latency;
    const std::size_t count = std::min<std::size_t>(room, bytes.size() - sent);
    pace->take(std::string_view(bytes).substr(sent, count), now);
    sent += count;
  }
  bells = pace->print_bells_until(1e9);
  return bells.empty() ? 0 : bells.back().at;
}

// The head never waits for bytes a prompt writer could have sent: with the
// least memory (20 ms of printing) and a writer that answers within 1 ms,
// the bell is printed at the model's own time to the millisecond on either
// head, the 24-pin head's free blanks at the ends of its lines too (the
// memory held 5 bytes of them at 250 cps, and the head ran dry at every
// indented line: 3 to 10 ms late over a minute).
TEST(HeadPace, PromptWriterKeepsTheHeadBusyOnEitherHead) {
  // From an idle start the head waits for the first line's bytes whatever
  // its memory: the letter's first line is not indented.
  std::string letter = "Kveltar\r\n";
  for (int line = 0; line < 40; ++line) letter += std::string(40, ' ') + "Dear reader,    \r\n";
  letter += "\a";
  for (const int pins : {9, 24}) {
    PaceSetup setup;
    setup.printer = PrinterSetup{PrinterKind::DOT_MATRIX, false, 250, PaperSize::LETTER, pins};
    const std::unique_ptr<PrinterModel> model = PrinterModel::make(setup.printer, nullptr);
    model->feed(letter);
    const double latency = 0.001;
    EXPECT_NEAR(bell_with_a_writer(setup, letter, latency), latency + model->busy_seconds(), 1e-3)
        << pins << " pins";
  }
}

// The commands that change the head's speed, at 10 characters a second:
// the bell after ten characters is printed when the model says, to the
// microsecond (Esc ! 8 emphasized and Esc ! 16 double-strike print each
// character twice over, Esc ! 32 double width half as many a second, Esc s 1
// half speed, Esc U 1 the head back across the line before the bell).
TEST(HeadPace, DotMatrixBellAfterCommandsOfSpeed) {
  struct Case {
    std::string command;
    std::string line_end;
    double bell;
  };
  const Case cases[] = {
      {"", "", 1.0},          {"\x1b!\x08", "", 2.0},      {"\x1b!\x10", "", 2.0},
      {"\x1b!\x20", "", 2.0}, {"\x1b!\x04", "", 7.0 / 12}, {"\x1bs1", "", 2.0},
      {"\x1bU1", "\r", 2.0},
  };
  for (const Case& c : cases) {
    PaceSetup setup;
    setup.printer = PrinterSetup{PrinterKind::DOT_MATRIX, false, 10};
    setup.buffer = 4096;
    const std::unique_ptr<Pace> pace = make_pace(setup);
    pace->take(c.command + std::string(10, 'x') + c.line_end + "\a", 1);
    const std::vector<PrintedBell> bells = pace->print_bells_until(100);
    ASSERT_EQ(bells.size(), 1u) << c.command;
    EXPECT_NEAR(bells[0].at, 1 + c.bell, 1e-6) << c.command;
  }
}

}  // namespace
}  // namespace kveltar::emulator

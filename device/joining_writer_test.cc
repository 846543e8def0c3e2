// Tests of the joining writer against a scripted device on a faked clock.
#include "device/joining_writer.h"

#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/device_probe.h"
#include "testing/fake_device_port.h"

namespace kveltar::device {
namespace {

using namespace std::chrono_literals;
using Port = FakeDevicePort;

class JoiningWriterTest : public ::testing::Test {
 protected:
  FakeDevicePort port;
  JoiningWriter writer{port, port, NO_PROGRESS_TIMEOUT};
};

struct JoinCase {
  const char* name;
  std::vector<Port::Answer> answers;
  std::vector<std::string> offered;  // what each write(2) was given
};

TEST_F(JoiningWriterTest, BytesTheDeviceRefusesJoinTheNextWriteInOrder) {
  const JoinCase cases[] = {
      {"a device that keeps up gets each write as it is", {}, {"line 1", "\r\n", "line 2"}},
      {"refused while busy, joined to the next",
       {Port::take(6), Port::busy()},
       {"line 1", "\r\n", "\r\nline 2"}},
      {"partly taken: the rest is offered again at once, then first next time",
       {Port::take(4), Port::busy()},
       {"line 1", " 1", " 1\r\n", "line 2"}},
      {"interrupted writes are made again at once",
       {Port::fail(EINTR), Port::take(6), Port::fail(EINTR)},
       {"line 1", "line 1", "\r\n", "\r\n", "line 2"}},
  };
  for (const JoinCase& test : cases) {
    FakeDevicePort device;
    JoiningWriter joined(device, device, NO_PROGRESS_TIMEOUT);
    device.script(test.answers);
    for (const char* bytes : {"line 1", "\r\n", "line 2"}) {
      EXPECT_EQ(joined.write(bytes), std::nullopt) << test.name;
    }
    EXPECT_EQ(device.offered(), test.offered) << test.name;
    EXPECT_EQ(device.taken(), "line 1\r\nline 2") << test.name;
    EXPECT_EQ(DeviceProbe::held(joined), 0u) << test.name;
    EXPECT_EQ(device.wait_count(), 0) << test.name << ": nothing waited for under the limit";
  }
}

TEST_F(JoiningWriterTest, FlushWaitsUntilTheDeviceHasTakenEverything) {
  port.script({Port::busy(), Port::busy(), Port::take(2), Port::busy()});
  EXPECT_EQ(writer.write("abc"), std::nullopt);
  EXPECT_EQ(writer.write("def"), std::nullopt);
  EXPECT_EQ(DeviceProbe::held(writer), 6u);
  EXPECT_EQ(port.taken(), "");
  EXPECT_EQ(writer.flush(), std::nullopt);
  EXPECT_EQ(DeviceProbe::held(writer), 0u);
  EXPECT_EQ(port.taken(), "abcdef");
  EXPECT_EQ(port.offered(), (std::vector<std::string>{"abc", "abcdef", "abcdef", "cdef", "cdef"}));
  EXPECT_EQ(writer.flush(), std::nullopt) << "nothing held: nothing to wait for";
}

TEST_F(JoiningWriterTest, MoreThanTheHoldLimitIsWaitedForAtOnce) {
  port.script({Port::busy(), Port::busy()});
  const std::string under_limit(HOLD_LIMIT, 'x');
  EXPECT_EQ(writer.write(under_limit), std::nullopt);
  EXPECT_EQ(port.wait_count(), 0);
  EXPECT_EQ(writer.write("y"), std::nullopt);
  EXPECT_GE(port.wait_count(), 1);
  EXPECT_LE(DeviceProbe::held(writer), HOLD_LIMIT);
  EXPECT_EQ(writer.flush(), std::nullopt);
  EXPECT_EQ(port.taken(), under_limit + "y");
}

TEST_F(JoiningWriterTest, NoWriteHandsOverMoreThanTheWriteLimit) {
  EXPECT_EQ(writer.write(std::string(3 * WRITE_LIMIT, 'x')), std::nullopt);
  EXPECT_EQ(writer.flush(), std::nullopt);
  EXPECT_EQ(port.taken(), std::string(3 * WRITE_LIMIT, 'x'));
  for (const std::string& offered : port.offered()) EXPECT_LE(offered.size(), WRITE_LIMIT);
}

TEST_F(JoiningWriterTest, AFailureKeepsTheBytesTakenBeforeItAndSendsNoneAfter) {
  port.script({Port::take(3), Port::busy(), Port::fail(EIO)});
  EXPECT_EQ(writer.write("abcdef"), std::nullopt);  // "abc" taken, "def" held
  EXPECT_EQ(writer.write("ghi"), DeviceFailure::IO_ERROR);
  EXPECT_EQ(DeviceProbe::held(writer), 0u) << "the held bytes are dropped";
  const std::size_t writes = port.offered().size();
  EXPECT_EQ(writer.write("jkl"), DeviceFailure::IO_ERROR);
  EXPECT_EQ(writer.flush(), DeviceFailure::IO_ERROR);
  EXPECT_EQ(port.offered().size(), writes) << "no write after the failure";
  EXPECT_EQ(port.taken(), "abc");
}

TEST_F(JoiningWriterTest, ADeviceThatTakesNothingTimesOutAfterTheTimeOut) {
  port.stop();
  EXPECT_EQ(writer.write("abc"), std::nullopt);
  EXPECT_EQ(writer.flush(), DeviceFailure::TIMEOUT);
  EXPECT_GE(port.now(), Seconds(NO_PROGRESS_TIMEOUT));
  EXPECT_LT(port.now(), Seconds(NO_PROGRESS_TIMEOUT) + 1s);
  EXPECT_GE(port.status_count(), 19) << "the status is looked at every 1.5 s while waiting";
  EXPECT_EQ(port.taken(), "");
}

TEST_F(JoiningWriterTest, PaperOutEndsTheWaitAtTheNextLookAtTheStatus) {
  port.stop();
  port.set_out_of_paper();
  EXPECT_EQ(writer.write("abc"), std::nullopt);
  EXPECT_EQ(writer.flush(), DeviceFailure::OUT_OF_PAPER);
  EXPECT_EQ(port.now(), Seconds(STATUS_INTERVAL));
  EXPECT_EQ(port.status_count(), 1);
}

TEST_F(JoiningWriterTest, ADeviceThatSaysReadyAndRefusesIsTriedAgainAfterAPause) {
  std::vector<Port::Answer> refusals(10, Port::busy());
  port.script(refusals);
  EXPECT_EQ(writer.write("abc"), std::nullopt);
  EXPECT_EQ(writer.flush(), std::nullopt);
  EXPECT_EQ(port.taken(), "abc");
  EXPECT_EQ(port.offered().size(), 11u);
  EXPECT_GE(port.now(), 45ms) << "nine pauses of 5 ms";
}

// A device that keeps up: under its pace's rounds the first round's 256
// bytes go, the rest of the statements wait for the round's shortest time
// and go joined (256 more as a round, then the rest); a socket, whose queue
// shows the printer's progress, gets every statement in a write of its own
// at once.
TEST(JoiningWriterPacing, RoundsBoundADeviceAndNeverASocketWhoseQueueIsShown) {
  const std::vector<std::string> statements(10, std::string(78, 'x') + "\r\n");
  struct Case {
    Pacing pacing;
    std::size_t writes;  // the writes that carried the ten statements
    Seconds rested;      // the faked time the writer waited
  };
  for (const Case& test : {Case{Pacing::ROUNDS, 6, PUSHBACK_TIME},
                           Case{Pacing::QUEUE_SHOWN, statements.size(), Seconds(0)}}) {
    FakeDevicePort port;
    JoiningWriter writer(port, port, NO_PROGRESS_TIMEOUT, STATUS_INTERVAL, test.pacing);
    std::string sent;
    for (const std::string& statement : statements) {
      ASSERT_EQ(writer.write(statement), std::nullopt);
      sent += statement;
    }
    ASSERT_EQ(writer.flush(), std::nullopt);
    EXPECT_TRUE(port.taken() == sent);
    EXPECT_EQ(port.offered().size(), test.writes) << static_cast<int>(test.pacing);
    EXPECT_EQ(port.now(), test.rested) << static_cast<int>(test.pacing);
    if (test.pacing == Pacing::QUEUE_SHOWN) {
      EXPECT_EQ(port.offered(), statements);
    }
  }
}

// The letter of a laser run, as print statements of 80 bytes: 44,000 bytes.
std::vector<std::string> laser_run_statements() {
  std::vector<std::string> statements;
  for (int i = 0; i < 550; ++i)
    statements.push_back(std::string(78, static_cast<char>('A' + i % 26)) + "\r\n");
  return statements;
}

struct SlowCase {
  const char* name;
  double bytes_per_second;
  Port::Taking taking;
  std::size_t queue_size;
};

// A printer that keeps printing, however slowly, never times out: runs that
// take far longer than the time-out, on a device that takes a write whole
// and says nothing until it is printed, and on one that queues bytes.
TEST(JoiningWriterPace, ASlowPrinterThatKeepsPrintingNeverTimesOut) {
  const SlowCase cases[] = {
      {"whole writes at 50 bytes a second", 50, Port::Taking::WHOLE, 0},
      {"whole writes at 200 bytes a second", 200, Port::Taking::WHOLE, 0},
      {"whole writes at 500 bytes a second", 500, Port::Taking::WHOLE, 0},
      {"a 4 KiB queue at 30 bytes a second", 30, Port::Taking::QUEUE, 4096},
  };
  for (const SlowCase& test : cases) {
    FakeDevicePort port;
    port.set_pace(test.bytes_per_second, test.taking, test.queue_size);
    JoiningWriter writer(port, port, NO_PROGRESS_TIMEOUT);
    std::string sent;
    for (const std::string& statement : laser_run_statements()) {
      ASSERT_EQ(writer.write(statement), std::nullopt) << test.name << " after " << sent.size();
      sent += statement;
    }
    ASSERT_EQ(writer.flush(), std::nullopt) << test.name;
    EXPECT_TRUE(port.taken() == sent) << test.name;
    const double printing = static_cast<double>(sent.size()) / test.bytes_per_second;
    EXPECT_GT(port.now().count(), printing - 4200 / test.bytes_per_second) << test.name;
    EXPECT_LT(port.now().count(), printing * 1.01 + 1) << test.name << ": the printer never idles";
    if (test.taking == Port::Taking::WHOLE) {
      EXPECT_LT(port.longest_gap(), 6s) << test.name << ": a write taken every few seconds";
    }
  }
}

// A printer that has printed slowly for a while and then stops times out 30 s
// after the last byte it took.
TEST(JoiningWriterPace, APrinterThatStopsAfterPrintingSlowlyTimesOut) {
  FakeDevicePort port;
  port.set_pace(200, Port::Taking::WHOLE);
  JoiningWriter writer(port, port, NO_PROGRESS_TIMEOUT);
  std::optional<DeviceFailure> failure;
  Seconds last_taken_at{0};
  std::size_t taken = 0;
  for (const std::string& statement : laser_run_statements()) {
    if (port.taken().size() >= 10'000) port.stop();
    if (port.taken().size() != taken) {
      taken = port.taken().size();
      last_taken_at = port.now();
    }
    failure = writer.write(statement);
    if (failure) break;
  }
  EXPECT_EQ(failure, DeviceFailure::TIMEOUT);
  const Seconds silent = port.now() - last_taken_at;
  EXPECT_GE(silent, Seconds(NO_PROGRESS_TIMEOUT));
  EXPECT_LT(silent, Seconds(NO_PROGRESS_TIMEOUT) + 6s);
}

// A stop by job control during a wait: the wait goes on after the continue,
// with the time-out counted afresh, however long the program was stopped.
TEST(JoiningWriterPace, AWaitInterruptedByAStopGoesOnAfterTheContinue) {
  FakeDevicePort port;
  port.set_pace(100, Port::Taking::WHOLE);
  JoiningWriter writer(port, port, NO_PROGRESS_TIMEOUT);
  std::string sent;
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(writer.write(std::string(78, 'x') + "\r\n"), std::nullopt);
    sent += std::string(78, 'x') + "\r\n";
  }
  port.interrupt_next_wait(35);
  ASSERT_EQ(writer.flush(), std::nullopt) << "no time-out after 35 s stopped";
  EXPECT_TRUE(port.taken() == sent);
}

// A device stopped for good after the continue still times out, 30 s after it.
TEST(JoiningWriterPace, AfterAStopTheTimeOutIsCountedAfresh) {
  FakeDevicePort port;
  JoiningWriter writer(port, port, NO_PROGRESS_TIMEOUT);
  port.stop();
  ASSERT_EQ(writer.write("abc"), std::nullopt);
  port.interrupt_next_wait(35);
  EXPECT_EQ(writer.flush(), DeviceFailure::TIMEOUT);
  EXPECT_GE(port.now(), 35s + NO_PROGRESS_TIMEOUT);
  EXPECT_LT(port.now(), 35s + NO_PROGRESS_TIMEOUT + 1s);
}

}  // namespace
}  // namespace kveltar::device

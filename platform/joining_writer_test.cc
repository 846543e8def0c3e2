// Tests of the joining writer against a scripted device.
#include "platform/joining_writer.h"

#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/fake_device_port.h"

namespace kveltar::platform {
namespace {

using namespace std::chrono_literals;
using Port = FakeDevicePort;

constexpr std::chrono::milliseconds SHORT_TIMEOUT = 120ms;
constexpr std::chrono::milliseconds SHORT_INTERVAL = 20ms;

class JoiningWriterTest : public ::testing::Test {
 protected:
  FakeDevicePort port;
  JoiningWriter writer{port, SHORT_TIMEOUT, SHORT_INTERVAL};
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
    JoiningWriter joined(device, SHORT_TIMEOUT, SHORT_INTERVAL);
    device.script(test.answers);
    for (const char* bytes : {"line 1", "\r\n", "line 2"}) {
      EXPECT_EQ(joined.write(bytes), std::nullopt) << test.name;
    }
    EXPECT_EQ(device.offered(), test.offered) << test.name;
    EXPECT_EQ(device.taken(), "line 1\r\nline 2") << test.name;
    EXPECT_EQ(joined.held(), 0u) << test.name;
    EXPECT_EQ(device.wait_count(), 0) << test.name << ": nothing waited for under the limit";
  }
}

TEST_F(JoiningWriterTest, FlushWaitsUntilTheDeviceHasTakenEverything) {
  port.script({Port::busy(), Port::busy(), Port::take(2), Port::busy()});
  EXPECT_EQ(writer.write("abc"), std::nullopt);
  EXPECT_EQ(writer.write("def"), std::nullopt);
  EXPECT_EQ(writer.held(), 6u);
  EXPECT_EQ(port.taken(), "");
  EXPECT_EQ(writer.flush(), std::nullopt);
  EXPECT_EQ(writer.held(), 0u);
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
  EXPECT_EQ(writer.held(), 0u);
  EXPECT_EQ(port.taken(), under_limit + "y");
}

TEST_F(JoiningWriterTest, AFailureKeepsTheBytesTakenBeforeItAndSendsNoneAfter) {
  port.script({Port::take(3), Port::busy(), Port::fail(EIO)});
  EXPECT_EQ(writer.write("abcdef"), std::nullopt);  // "abc" taken, "def" held
  EXPECT_EQ(writer.write("ghi"), DeviceFailure::IO_ERROR);
  EXPECT_EQ(writer.held(), 0u) << "the held bytes are dropped";
  const std::size_t writes = port.offered().size();
  EXPECT_EQ(writer.write("jkl"), DeviceFailure::IO_ERROR);
  EXPECT_EQ(writer.flush(), DeviceFailure::IO_ERROR);
  EXPECT_EQ(port.offered().size(), writes) << "no write after the failure";
  EXPECT_EQ(port.taken(), "abc");
}

TEST_F(JoiningWriterTest, ADeviceThatTakesNothingTimesOut) {
  port.stop();
  EXPECT_EQ(writer.write("abc"), std::nullopt);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(writer.flush(), DeviceFailure::TIMEOUT);
  EXPECT_GE(std::chrono::steady_clock::now() - start, SHORT_TIMEOUT);
  EXPECT_GE(port.status_count(), 3) << "the status is looked at while waiting";
  EXPECT_EQ(port.taken(), "");
}

TEST_F(JoiningWriterTest, PaperOutEndsTheWaitAtTheNextLookAtTheStatus) {
  port.stop();
  port.set_out_of_paper();
  EXPECT_EQ(writer.write("abc"), std::nullopt);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(writer.flush(), DeviceFailure::OUT_OF_PAPER);
  EXPECT_LT(std::chrono::steady_clock::now() - start, SHORT_TIMEOUT);
  EXPECT_EQ(port.status_count(), 1);
}

TEST_F(JoiningWriterTest, ADeviceThatSaysReadyAndRefusesIsTriedAgainAfterAPause) {
  std::vector<Port::Answer> refusals(10, Port::busy());
  port.script(refusals);
  EXPECT_EQ(writer.write("abc"), std::nullopt);
  EXPECT_EQ(writer.flush(), std::nullopt);
  EXPECT_EQ(port.taken(), "abc");
  EXPECT_EQ(port.offered().size(), 11u);
}

}  // namespace
}  // namespace kveltar::platform

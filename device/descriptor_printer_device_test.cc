// Tests of the openings a printer behind a descriptor shares: the writer's
// held bytes go before the drain's wait, and every hand-over starts the
// queue watch afresh. A scripted port on a faked clock stands for the device.
#include "device/descriptor_printer_device.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "testing/fake_device_port.h"

namespace kveltar::device {
namespace {

using namespace std::chrono_literals;
using Port = FakeDevicePort;

// A device whose system calls are the scripted port's and whose queue
// toward the printer is what the test says.
class ScriptedDevice final : public DescriptorPrinterDevice {
 public:
  explicit ScriptedDevice(FakeDevicePort& port)
      : DescriptorPrinterDevice("/dev/fake", NO_PROGRESS_TIMEOUT, port), port_(port) {}

  std::optional<DeviceFailure> open() override {
    fd_ = 0;
    return std::nullopt;
  }
  std::optional<DeviceFailure> watch() override {
    if (queue_watch_.stalled(queued)) return DeviceFailure::TIMEOUT;
    return std::nullopt;
  }
  void close() override { fd_ = -1; }

  std::size_t queued = 0;
  // What the port had taken when the drain began to wait for the queue.
  std::optional<std::string> taken_at_queue_wait;

 private:
  ssize_t write_some(const char* bytes, std::size_t size) override {
    return port_.write_some(bytes, size);
  }
  WaitAnswer wait_writable(std::chrono::milliseconds timeout) override {
    return port_.wait_writable(timeout);
  }
  DeviceStatus status() override { return port_.status(); }
  DeviceFailure failure_of(int error) override { return port_.failure_of(error); }
  std::optional<DeviceFailure> drain_queue() override {
    taken_at_queue_wait = port_.taken();
    return std::nullopt;
  }

  FakeDevicePort& port_;
};

TEST(DescriptorPrinterDevice, AnUnopenedDeviceTakesNothingAndHasNothingToDrain) {
  FakeDevicePort port;
  ScriptedDevice device(port);
  EXPECT_EQ(device.write_bytes("abc"), DeviceFailure::UNAVAILABLE);
  EXPECT_EQ(device.flush(), DeviceFailure::UNAVAILABLE);
  EXPECT_EQ(device.drain(), std::nullopt);
  EXPECT_FALSE(device.taken_at_queue_wait) << "no queue waited for";
  EXPECT_EQ(port.taken(), "");
}

TEST(DescriptorPrinterDevice, DrainHandsOverWhatIsHeldBeforeItWaitsForTheQueue) {
  FakeDevicePort port;
  ScriptedDevice device(port);
  ASSERT_EQ(device.open(), std::nullopt);
  port.script({Port::take(2), Port::busy()});
  EXPECT_EQ(device.write_bytes("abcdef"), std::nullopt);
  EXPECT_EQ(port.taken(), "ab") << "the rest is held";
  EXPECT_EQ(device.drain(), std::nullopt);
  EXPECT_EQ(device.taken_at_queue_wait, "abcdef");
}

// A queue that keeps its length from 0 s on stalls at 30 s; a hand-over at
// 20 s, which leaves the queue as it was, starts the count at the next look.
TEST(DescriptorPrinterDevice, EveryHandOverStartsTheQueueWatchAfresh) {
  const struct {
    const char* name;
    std::function<std::optional<DeviceFailure>(ScriptedDevice&)> hand_over;
  } cases[] = {
      {"write", [](ScriptedDevice& device) { return device.write_bytes("x"); }},
      {"flush", [](ScriptedDevice& device) { return device.flush(); }},
      {"drain", [](ScriptedDevice& device) { return device.drain(); }},
  };
  for (const auto& test : cases) {
    FakeDevicePort port;
    ScriptedDevice device(port);
    ASSERT_EQ(device.open(), std::nullopt);
    device.queued = 700;
    // Looks every quarter of a second up to the moment (in quarters).
    const auto look_until = [&](int quarters) -> std::optional<double> {
      while (port.now() < Seconds(quarters * 0.25)) {
        port.pause(0.25s);
        if (device.watch()) return port.now().count();
      }
      return std::nullopt;
    };
    EXPECT_EQ(look_until(80), std::nullopt) << test.name;
    EXPECT_EQ(test.hand_over(device), std::nullopt) << test.name;
    EXPECT_EQ(look_until(400), 50.25) << test.name << ": 30 s after the first look after it";
  }
}

}  // namespace
}  // namespace kveltar::device

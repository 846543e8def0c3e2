// Tests of the network printer device against loopback listeners.
#include "device/network_printer_device_linux.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "testing/loopback_listener.h"

namespace kveltar::device {
namespace {

using namespace std::chrono_literals;

TEST(NetworkAddress, ParsesHostAndPort) {
  const struct {
    const char* name;
    std::optional<NetworkAddress> address;
  } cases[] = {
      {"tcp://printer", NetworkAddress{"printer", 9100}},
      {"tcp://10.0.0.5:9101", NetworkAddress{"10.0.0.5", 9101}},
      {"tcp://printer.example:1", NetworkAddress{"printer.example", 1}},
      {"tcp://host:65535", NetworkAddress{"host", 65535}},
      {"tcp://[::1]", NetworkAddress{"::1", 9100}},
      {"tcp://[fe80::1]:631", NetworkAddress{"fe80::1", 631}},
      {"tcp://", std::nullopt},
      {"tcp://:9100", std::nullopt},
      {"tcp://host:", std::nullopt},
      {"tcp://host:0", std::nullopt},
      {"tcp://host:65536", std::nullopt},
      {"tcp://host:91x", std::nullopt},
      {"tcp://host:-1", std::nullopt},
      {"tcp://[::1", std::nullopt},
      {"tcp://[]:9100", std::nullopt},
      {"tcp://[::1]9100", std::nullopt},
      {"socket://printer", NetworkAddress{"printer", 9100}},
      {"socket://127.0.0.1:9101", NetworkAddress{"127.0.0.1", 9101}},
      {"socket://[::1]:9102", NetworkAddress{"::1", 9102}},
      {"socket://", std::nullopt},
      {"socket://host:0", std::nullopt},
      {"udp://host", std::nullopt},
      // The print system's own spelling, as lpinfo -v and lpstat -v print it.
      {"socket://10.0.0.5:9100/", NetworkAddress{"10.0.0.5", 9100}},
      {"socket://printer.example/?waiteof=false", NetworkAddress{"printer.example", 9100}},
      {"socket://[::1]:9102/?contimeout=30", NetworkAddress{"::1", 9102}},
      {"TCP://printer:9101/", NetworkAddress{"printer", 9101}},
      {"Socket://[::1]", NetworkAddress{"::1", 9100}},
      {"tcp://user@printer", std::nullopt},
      {"tcp://printer:9100x", std::nullopt},
      {"tcp://pr inter", std::nullopt},
      {"/dev/lp0", std::nullopt},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(parse_network_address(test.name), test.address) << test.name;
  }
}

// A TCP socket on 127.0.0.1 with a port of its own; listening when asked,
// its connections with a small receive buffer when asked (a small window and
// segment size keep the sender's queue small too).
class LoopbackPort : public LoopbackListener {
 public:
  explicit LoopbackPort(bool listening, bool small_buffer = false)
      : LoopbackListener({.listening = listening,
                          .receive_buffer = small_buffer ? 4096 : 0,
                          .segment_size = small_buffer ? 536 : 0}) {}
  // The next connection.
  int accept_one() const { return LoopbackListener::accept_one(1min); }
};

// Everything a connection delivers until the other side shuts down, read
// in small pieces with a pause between them, as a slow printer would.
std::string read_to_end(int fd) {
  std::string got;
  char chunk[2048];
  for (ssize_t n; (n = recv(fd, chunk, sizeof chunk, 0)) > 0;) {
    got.append(chunk, static_cast<std::size_t>(n));
    std::this_thread::sleep_for(100us);
  }
  return got;
}

// Hands one byte over and waits until the device has taken it.
std::optional<DeviceFailure> write_one(PrinterDevice& device, char byte) {
  if (const auto failure = device.write_bytes(std::string_view(&byte, 1))) return failure;
  return device.flush();
}

// Writes bytes until one fails; the failure, or nothing after `limit` bytes.
std::optional<DeviceFailure> write_until_failure(PrinterDevice& device, std::size_t limit) {
  for (std::size_t i = 0; i < limit; ++i) {
    if (const auto failure = write_one(device, 'x')) return failure;
  }
  return std::nullopt;
}

// This process's socket connected to the port on 127.0.0.1, or -1: the
// device's own, found among the open descriptors as the device keeps it.
int socket_connected_to(std::uint16_t port) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    const int fd = std::stoi(entry.path().filename().string());
    struct stat status {};
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    if (fstat(fd, &status) == 0 && S_ISSOCK(status.st_mode) &&
        getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0 &&
        peer.sin_family == AF_INET && ntohs(peer.sin_port) == port) {
      return fd;
    }
  }
  return -1;
}

// A print statement is one send already: the system's coalescing of small
// sends is off, so that no statement waits for the last one's acknowledgement.
TEST(NetworkPrinterDevice, SendsEachWriteAtOnce) {
  LoopbackPort port(true);
  NetworkPrinterDevice device(port.printer_name());
  ASSERT_EQ(device.open(), std::nullopt);
  const int connection = port.accept_one();
  const int sending = socket_connected_to(port.port());
  ASSERT_GE(sending, 0) << "the device's socket";
  int no_delay = 0;
  socklen_t length = sizeof no_delay;
  ASSERT_EQ(getsockopt(sending, IPPROTO_TCP, TCP_NODELAY, &no_delay, &length), 0);
  EXPECT_NE(no_delay, 0);
  device.close();
  ::close(connection);
}

TEST(NetworkPrinterDevice, DrainEndsWhenThePrinterHasAcknowledgedEveryByte) {
  // The printer talks back (unread data at close would reset the connection)
  // and starts reading late, so bytes are still queued when drain() is called.
  LoopbackPort port(true, true);
  std::string received;
  std::thread printer([&] {
    const int connection = port.accept_one();
    send(connection, "@PJL STATUS\r\n", 13, 0);
    std::this_thread::sleep_for(100ms);
    received = read_to_end(connection);
    ::close(connection);
  });
  NetworkPrinterDevice device(port.printer_name());
  ASSERT_EQ(device.open(), std::nullopt);
  std::string sent;
  for (int i = 0; i < 12'000; ++i) {
    const auto byte = static_cast<std::uint8_t>(i % 251);
    sent.push_back(static_cast<char>(byte));
    ASSERT_EQ(write_one(device, static_cast<char>(byte)), std::nullopt) << i;
  }
  EXPECT_EQ(device.drain(), std::nullopt);
  device.close();
  printer.join();
  EXPECT_EQ(received.size(), sent.size());
  EXPECT_TRUE(received == sent);
}

// 8,000 bytes fit in the sender's buffer but not in the printer's small
// window: they are handed over, and most are never acknowledged.
constexpr std::size_t MORE_THAN_THE_WINDOW = 8'000;

TEST(NetworkPrinterDevice, DrainTimesOutOnAPrinterThatReadsNothing) {
  LoopbackPort port(true, true);
  NetworkPrinterDevice device(port.printer_name(), 200ms);
  ASSERT_EQ(device.open(), std::nullopt);
  const int connection = port.accept_one();  // accepted, never read
  ASSERT_EQ(write_until_failure(device, MORE_THAN_THE_WINDOW), std::nullopt);
  EXPECT_EQ(device.drain(), DeviceFailure::TIMEOUT);
  const auto before = std::chrono::steady_clock::now();
  device.close();
  EXPECT_LT(std::chrono::steady_clock::now() - before, 1s) << "close does not wait again";
  ::close(connection);
}

TEST(NetworkPrinterDevice, DrainOnAResetConnectionIsADeviceFault) {
  LoopbackPort port(true, true);
  NetworkPrinterDevice device(port.printer_name());
  ASSERT_EQ(device.open(), std::nullopt);
  const int connection = port.accept_one();
  ASSERT_EQ(write_until_failure(device, MORE_THAN_THE_WINDOW), std::nullopt);
  const linger reset{1, 0};
  setsockopt(connection, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  ::close(connection);
  EXPECT_EQ(device.drain(), DeviceFailure::FAULT);
  EXPECT_EQ(device.failure_row(),
            port.printer_name() + ": The printer closed or reset the connection");
  EXPECT_EQ(device.drain(), DeviceFailure::FAULT) << "once the reset has been reported too";
  device.close();
}

// Looks at the device every 20 ms for up to `time`; the first failure, or nothing.
std::optional<DeviceFailure> watch_for(PrinterDevice& device, std::chrono::milliseconds time) {
  const auto deadline = std::chrono::steady_clock::now() + time;
  do {
    if (const auto failure = device.watch()) return failure;
    std::this_thread::sleep_for(20ms);
  } while (std::chrono::steady_clock::now() < deadline);
  return std::nullopt;
}

// While the program waits for the operator, the printer takes the 100 bytes
// sent and then resets the connection, closes it, or goes on reading
// (answering back once): the watch tells the first two at once.
TEST(NetworkPrinterDevice, WatchSeesAPrinterThatGoesAway) {
  enum class Then { RESET, CLOSE, READ_ON };
  const struct {
    const char* name;
    Then then;
    std::optional<DeviceFailure> failure;
    const char* reason;
  } cases[] = {
      {"reset", Then::RESET, DeviceFailure::FAULT, "The printer closed or reset the connection"},
      {"close", Then::CLOSE, DeviceFailure::FAULT, "The printer closed the connection"},
      {"read on", Then::READ_ON, std::nullopt, nullptr},
  };
  for (const auto& test : cases) {
    LoopbackPort port(true, true);
    std::atomic<bool> took_first_bytes = false;
    std::thread printer([&] {
      const int connection = port.accept_one();
      char first[100];
      EXPECT_EQ(recv(connection, first, sizeof first, MSG_WAITALL), 100);
      if (test.then == Then::RESET) {
        const linger reset{1, 0};
        setsockopt(connection, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
      }
      if (test.then == Then::READ_ON) send(connection, "@PJL STATUS\r\n", 13, 0);
      took_first_bytes = true;
      if (test.then == Then::READ_ON) read_to_end(connection);
      ::close(connection);
    });
    NetworkPrinterDevice device(port.printer_name(), 200ms);
    ASSERT_EQ(device.open(), std::nullopt);
    EXPECT_EQ(write_until_failure(device, 100), std::nullopt) << test.name;
    while (!took_first_bytes) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(watch_for(device, 1s), test.failure) << test.name;
    if (test.reason != nullptr) {
      EXPECT_EQ(device.failure_row(), port.printer_name() + ": " + test.reason) << test.name;
    }
    device.close();
    printer.join();
  }
}

TEST(NetworkPrinterDevice, WatchTimesOutOnBytesThatAreNeverAcknowledged) {
  LoopbackPort port(true, true);
  NetworkPrinterDevice device(port.printer_name(), 200ms);
  ASSERT_EQ(device.open(), std::nullopt);
  const int connection = port.accept_one();  // accepted, never read
  ASSERT_EQ(write_until_failure(device, MORE_THAN_THE_WINDOW), std::nullopt);
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(watch_for(device, 5s), DeviceFailure::TIMEOUT);
  EXPECT_GE(std::chrono::steady_clock::now() - before, 200ms);
  device.close();
  ::close(connection);
}

TEST(NetworkPrinterDevice, NothingToWatchBeforeTheConnection) {
  NetworkPrinterDevice device("tcp://127.0.0.1:1");
  EXPECT_EQ(device.watch(), std::nullopt);
}

TEST(NetworkPrinterDevice, NothingToDrainBeforeTheConnection) {
  NetworkPrinterDevice device("tcp://127.0.0.1:1");
  EXPECT_EQ(device.drain(), std::nullopt);
}

// The row names the printer as LPT1 gave it and the system's reason.
TEST(NetworkPrinterDevice, RefusedOrMalformedIsUnavailable) {
  LoopbackPort not_listening(false);
  const std::string refused_name = not_listening.printer_name() + "/";
  const struct {
    std::string name;
    std::string row;
  } cases[] = {
      {not_listening.printer_name(), not_listening.printer_name() + ": Connection refused"},
      {refused_name, refused_name + ": Connection refused"},
      {"tcp://127.0.0.1:0", "tcp://127.0.0.1:0: the name is no device path or URI"},
      {"tcp://", "tcp://: the name is no device path or URI"},
      {"tcp://\x1b[2J:9100", "tcp://?[2J:9100: the name is no device path or URI"},
      {"tcp://no-such-host.invalid", "tcp://no-such-host.invalid: Name or service not known"},
  };
  for (const auto& test : cases) {
    NetworkPrinterDevice device(test.name);
    EXPECT_EQ(device.open(), DeviceFailure::UNAVAILABLE) << test.name;
    EXPECT_EQ(device.failure_row(), test.row);
    EXPECT_EQ(write_one(device, 'x'), DeviceFailure::UNAVAILABLE) << test.name;
  }
}

TEST(NetworkPrinterDevice, PrinterThatResetsIsADeviceFaultNotASignal) {
  LoopbackPort port(true);
  NetworkPrinterDevice device(port.printer_name());
  ASSERT_EQ(device.open(), std::nullopt);
  const int connection = port.accept_one();
  const linger reset{1, 0};
  setsockopt(connection, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  ::close(connection);
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(write_until_failure(device, 1'000'000), DeviceFailure::FAULT);
  device.close();  // nothing left to wait for on a reset connection
}

TEST(NetworkPrinterDevice, PrinterThatTakesNothingTimesOut) {
  LoopbackPort port(true, true);
  NetworkPrinterDevice device(port.printer_name(), 200ms);
  ASSERT_EQ(device.open(), std::nullopt);
  const int connection = port.accept_one();  // accepted, never read
  EXPECT_EQ(write_until_failure(device, 50'000'000), DeviceFailure::TIMEOUT);
  ::close(connection);
  device.close();
}

TEST(NetworkPrinterDevice, CloseAfterATimeOutDoesNotWaitAgain) {
  LoopbackPort port(true, true);
  NetworkPrinterDevice device(port.printer_name(), 2s);
  ASSERT_EQ(device.open(), std::nullopt);
  const int connection = port.accept_one();  // accepted, never read, still open at close
  EXPECT_EQ(write_until_failure(device, 50'000'000), DeviceFailure::TIMEOUT);
  const auto before = std::chrono::steady_clock::now();
  device.close();
  // Waiting for acknowledgements would take the whole time-out again.
  EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
  ::close(connection);
}

}  // namespace
}  // namespace kveltar::device

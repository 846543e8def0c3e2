#include "emulator/socket_line.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include "testing/loopback_listener.h"

namespace kveltar::emulator {
namespace {

using namespace std::chrono_literals;

struct AddressCase {
  const char* text;
  std::optional<ListenAddress> address;
};

TEST(ParseListenAddress, SplitsTheHostFromThePortAtTheLastColon) {
  const AddressCase cases[] = {
      {"9100", ListenAddress{"127.0.0.1", 9100}},
      {"0", ListenAddress{"127.0.0.1", 0}},
      {"0.0.0.0:9100", ListenAddress{"0.0.0.0", 9100}},
      {"localhost:631", ListenAddress{"localhost", 631}},
      {"[::1]:0", ListenAddress{"::1", 0}},
      {"[::]:9100", ListenAddress{"::", 9100}},
      {"[fe80::1:2]:65535", ListenAddress{"fe80::1:2", 65535}},
      {"::1:9100", std::nullopt},  // an IPv6 host needs its brackets
      {"[::1]", std::nullopt},
      {":9100", std::nullopt},
      {"[]:9100", std::nullopt},
      {"host:", std::nullopt},
      {"host:65536", std::nullopt},
      {"host:-1", std::nullopt},
      {"host:91x", std::nullopt},
      {"", std::nullopt},
  };
  for (const AddressCase& c : cases) EXPECT_EQ(parse_listen_address(c.text), c.address) << c.text;
}

// The port of a name as printer_name() gives it: "tcp://HOST:PORT".
std::uint16_t port_of(const std::string& printer_name) {
  return static_cast<std::uint16_t>(std::stoi(printer_name.substr(printer_name.rfind(':') + 1)));
}

// Looks at the line as the recorder does (waiting on what it watches) until
// it finds what is asked for or 5 s pass; what it found last, and the bytes read.
struct Looked {
  Line::Found found = Line::Found::NOTHING;
  std::string bytes;
};
Looked look_until(SocketLine& line, Line::Found wanted) {
  Looked looked;
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (looked.found != wanted && std::chrono::steady_clock::now() < deadline) {
    pollfd ready = line.watched(true);
    poll(&ready, 1, 50);
    char chunk[64];
    const Line::Received got = line.receive(chunk, sizeof chunk);
    looked.found = got.found;
    if (got.found == Line::Found::BYTES) looked.bytes.append(chunk, got.count);
  }
  return looked;
}

TEST(SocketLine, ListensOnTheIpv6LoopbackWhenAskedInBrackets) {
  const std::optional<ListenAddress> address = parse_listen_address("[::1]:0");
  ASSERT_TRUE(address);
  std::unique_ptr<SocketLine> line;
  try {
    line = std::make_unique<SocketLine>(*address);
  } catch (const std::runtime_error& failure) {
    GTEST_SKIP() << "no IPv6 loopback here: " << failure.what();
  }
  EXPECT_EQ(line->printer_name().rfind("tcp://[::1]:", 0), 0u) << line->printer_name();
  EXPECT_NE(port_of(line->printer_name()), 0);
}

TEST(SocketLine, TheSendersCloseEndsTheJobAndTheNextSenderIsTaken) {
  SocketLine line(ListenAddress{"127.0.0.1", 0});
  const std::uint16_t port = port_of(line.printer_name());
  for (const std::string sent : {"first job\r\n", "second job\f"}) {
    const int sender = connect_to_loopback(port);
    ASSERT_GE(sender, 0) << "cannot connect to " << line.printer_name();
    ASSERT_EQ(write(sender, sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
    close(sender);
    const Looked looked = look_until(line, Line::Found::WRITER_GONE);
    EXPECT_EQ(looked.found, Line::Found::WRITER_GONE)
        << "waited 5 s for the sender's close to end its job";
    EXPECT_EQ(looked.bytes, sent);
  }
}

// A hang-up resets the connection: the sender's very next write fails, as
// a printer switched off mid-job fails it, not only the one after.
TEST(SocketLine, HangingUpFailsTheSendersNextWrite) {
  SocketLine line(ListenAddress{"127.0.0.1", 0});
  const int sender = connect_to_loopback(port_of(line.printer_name()));
  ASSERT_GE(sender, 0) << "cannot connect to " << line.printer_name();
  ASSERT_EQ(send(sender, "x", 1, MSG_NOSIGNAL), 1);
  ASSERT_EQ(look_until(line, Line::Found::BYTES).bytes, "x") << "waited 5 s for the first byte";
  line.hang_up();
  errno = 0;
  EXPECT_EQ(send(sender, "y", 1, MSG_NOSIGNAL), -1);
  EXPECT_TRUE(errno == ECONNRESET || errno == EPIPE) << std::strerror(errno);
  close(sender);
}

}  // namespace
}  // namespace kveltar::emulator

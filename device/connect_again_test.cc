// Tests of the reconnect on a thread of its own: it ends at its deadline
// and at the look breaker's word even where libcups would wait on without
// a word (a connect nobody answers, an encryption handshake of 10 s).
#include "device/connect_again.h"

#include <cups/http.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "device/wait_hook.h"
#include "testing/loopback_listener.h"

namespace kveltar::device {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

// A libcups connection to a loopback port, not yet connected, with the
// port's address list.
class Connection {
 public:
  Connection(std::uint16_t port, http_encryption_t encryption)
      : addresses_(httpAddrGetList("127.0.0.1", AF_INET, std::to_string(port).c_str())),
        http_(httpConnect2("127.0.0.1", port, addresses_, AF_INET, encryption, 1, 0, nullptr)) {}
  ~Connection() {
    httpClose(http_);
    httpAddrFreeList(addresses_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  ConnectOutcome connect(std::chrono::milliseconds within, bool breakable = false) {
    return connect_again(http_, addresses_, SteadyClock::now() + within, breakable);
  }

 private:
  http_addrlist_t* addresses_;
  http_t* http_;
};

// A listener whose one place in its queue is taken, so that the kernel
// drops every further connect's first packet: a host that answers nothing.
class HostThatDropsConnects {
 public:
  HostThatDropsConnects() : queued_(connect_to_loopback(listener_.port())) {
    EXPECT_GE(queued_, 0);
  }
  ~HostThatDropsConnects() { close(queued_); }
  HostThatDropsConnects(const HostThatDropsConnects&) = delete;
  HostThatDropsConnects& operator=(const HostThatDropsConnects&) = delete;
  std::uint16_t port() const { return listener_.port(); }

 private:
  LoopbackListener listener_{{.backlog = 0}};
  int queued_;
};

// The two waits libcups holds on to without a word: an encryption's
// handshake with a peer that never answers, and a connect nobody answers.
class ConnectAgainWhereLibcupsHoldsOn : public testing::Test {
 protected:
  struct Wait {
    const char* what;
    std::uint16_t port;
    http_encryption_t encryption;
  };
  std::vector<Wait> waits() const {
    return {{"the encryption's handshake", silent_.port(), HTTP_ENCRYPTION_ALWAYS},
            {"the connect", dropping_.port(), HTTP_ENCRYPTION_IF_REQUESTED}};
  }

 private:
  const LoopbackListener silent_{{.backlog = 4}};
  const HostThatDropsConnects dropping_;
};

TEST(ConnectAgain, ConnectsToAServerThatListens) {
  const LoopbackListener server;
  Connection connection(server.port(), HTTP_ENCRYPTION_IF_REQUESTED);
  EXPECT_EQ(connection.connect(2s).status, ConnectOutcome::CONNECTED);
}

TEST(ConnectAgain, PortThatRefusesFailsAtOnceWithItsError) {
  const LoopbackListener closed({.listening = false});
  Connection connection(closed.port(), HTTP_ENCRYPTION_IF_REQUESTED);
  const auto started = SteadyClock::now();
  const ConnectOutcome outcome = connection.connect(2s);
  EXPECT_LT(SteadyClock::now() - started, 500ms);
  EXPECT_EQ(outcome.status, ConnectOutcome::FAILED);
  // libcups says EHOSTDOWN when every address refused.
  EXPECT_TRUE(outcome.error == ECONNREFUSED || outcome.error == EHOSTDOWN) << outcome.error;
}

// Where libcups alone waits its 10 s handshake, or for a connect nobody
// answers, the deadline ends the wait, the wait hook running meanwhile.
TEST_F(ConnectAgainWhereLibcupsHoldsOn, DeadlineEndsTheWait) {
  for (const Wait& test : waits()) {
    int hook_runs = 0;
    const auto previous = set_wait_hook([&hook_runs] { ++hook_runs; });
    Connection connection(test.port, test.encryption);
    const auto started = SteadyClock::now();
    const ConnectOutcome outcome = connection.connect(700ms);
    const auto waited = SteadyClock::now() - started;
    set_wait_hook(previous);
    EXPECT_EQ(outcome.status, ConnectOutcome::TIMED_OUT) << test.what;
    EXPECT_GE(waited, 700ms) << test.what;
    EXPECT_LT(waited, 1200ms) << test.what;
    EXPECT_GE(hook_runs, 10) << test.what << ": the hook runs every slice of the wait";
  }
}

// The operator's key, asked for every slice of a look's reconnect, ends it
// within a slice or two, whichever wait libcups is in.
TEST_F(ConnectAgainWhereLibcupsHoldsOn, LookBreakerEndsTheWait) {
  for (const Wait& test : waits()) {
    Connection connection(test.port, test.encryption);
    const auto key_at = SteadyClock::now() + 300ms;
    const ScopedLookBreaker key([&key_at] { return SteadyClock::now() >= key_at; });
    const ConnectOutcome outcome = connection.connect(5s, true);
    const auto ended = SteadyClock::now();
    EXPECT_EQ(outcome.status, ConnectOutcome::BROKEN) << test.what;
    EXPECT_GE(ended, key_at) << test.what;
    // libcups looks at its cancel word every 250 ms of a connect.
    EXPECT_LT(ended - key_at, 400ms) << test.what;
  }
}

}  // namespace
}  // namespace kveltar::device

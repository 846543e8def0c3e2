// The tests' slow link: a metering proxy on 127.0.0.1.
#include "testing/slow_link.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace kveltar {
namespace {

using namespace std::chrono_literals;

// How often the link passes a share of the client's bytes on.
constexpr auto TICK = 100ms;
// The proxy's receive buffer: the kernel's least, so that the client sees
// its bytes taken as the link passes them on.
constexpr int RECEIVE_BUFFER = 1024;

// Reads up to `most` bytes from `from` and writes them to `to`: false once
// `from` has ended or either failed.
bool pass_bytes(int from, int to, std::size_t most) {
  char buffer[4096];
  const ssize_t got = read(from, buffer, std::min(most, sizeof buffer));
  if (got <= 0) return false;
  for (ssize_t sent = 0; sent < got;) {
    const ssize_t wrote = write(to, buffer + sent, static_cast<std::size_t>(got - sent));
    if (wrote <= 0) return false;
    sent += wrote;
  }
  return true;
}

}  // namespace

SlowLink::SlowLink(std::uint16_t server_port, int bytes_per_second)
    : server_port_(server_port),
      bytes_per_second_(bytes_per_second),
      listener_(LoopbackListener::Options{.backlog = 8, .receive_buffer = RECEIVE_BUFFER}),
      acceptor_([this] { accept_connections(); }) {}

SlowLink::~SlowLink() {
  stopping_ = true;
  acceptor_.join();
  for (std::thread& connection : connections_) connection.join();
  if (queue_filler_ >= 0) close(queue_filler_);
}

// Once the acceptor has stopped, the queue is made one place long and that
// place taken.
void SlowLink::cut() {
  cut_ = true;
  while (accepting_) std::this_thread::sleep_for(10ms);
  listen(listener_.fd(), 0);
  queue_filler_ = connect_to_loopback(listener_.port());
}

void SlowLink::accept_connections() {
  while (!stopping_ && !cut_) {
    const int client = listener_.accept_one(TICK);
    if (client >= 0) connections_.emplace_back([this, client] { pass_on(client); });
  }
  accepting_ = false;
}

// Each tick the server's answers are passed at once, and a tick's share of
// the client's bytes.
void SlowLink::pass_on(int client) {
  const int server = connect_to_loopback(server_port_);
  const auto share = static_cast<std::size_t>(std::max(1, bytes_per_second_ / 10));
  bool open = server >= 0;
  while (open && !stopping_ && !cut_ && !dropping_) {
    pollfd ends[] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
    if (poll(ends, 2, 0) < 0) break;
    if (ends[1].revents != 0) open = pass_bytes(server, client, SIZE_MAX);
    if (open && ends[0].revents != 0) open = pass_bytes(client, server, share);
    std::this_thread::sleep_for(TICK);
  }
  if (server >= 0) close(server);
  close(client);
}

}  // namespace kveltar

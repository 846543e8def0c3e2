// The emulator's listening socket and its one connection at a time.
#include "emulator/socket_line.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace kveltar::emulator {
namespace {

// The host when only a port is given: this machine alone.
constexpr std::string_view LOOPBACK = "127.0.0.1";
// Asked for as the receive buffer: the system raises it to its least.
constexpr int SMALLEST_RECEIVE_BUFFER = 1;

// A port number 0..65535, or nothing.
std::optional<std::uint16_t> parse_port(std::string_view text) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value > 65535) {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

struct AddressListFree {
  void operator()(addrinfo* list) const { freeaddrinfo(list); }
};

// A socket listening on one of the host's addresses; -1 and errno when none would.
int listen_on(const addrinfo* candidates, int receive_buffer) {
  int saved = EADDRNOTAVAIL;
  for (const addrinfo* candidate = candidates; candidate; candidate = candidate->ai_next) {
    const int fd = socket(candidate->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) continue;
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // Set before listening, so that every connection accepted has it.
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    if (bind(fd, candidate->ai_addr, candidate->ai_addrlen) == 0 && listen(fd, 1) == 0) return fd;
    saved = errno;
    close(fd);
  }
  errno = saved;
  return -1;
}

// "tcp://HOST:PORT" of a bound socket, an IPv6 host in brackets.
std::string name_of(int fd) {
  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
  char host[INET6_ADDRSTRLEN] = "";
  std::uint16_t port = 0;
  if (bound.ss_family == AF_INET6) {
    const auto* six = reinterpret_cast<const sockaddr_in6*>(&bound);
    inet_ntop(AF_INET6, &six->sin6_addr, host, sizeof host);
    port = ntohs(six->sin6_port);
    return "tcp://[" + std::string(host) + "]:" + std::to_string(port);
  }
  const auto* four = reinterpret_cast<const sockaddr_in*>(&bound);
  inet_ntop(AF_INET, &four->sin_addr, host, sizeof host);
  port = ntohs(four->sin_port);
  return "tcp://" + std::string(host) + ":" + std::to_string(port);
}

}  // namespace

std::optional<ListenAddress> parse_listen_address(std::string_view text) {
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) {
    const auto port = parse_port(text);
    if (!port) return std::nullopt;
    return ListenAddress{std::string(LOOPBACK), *port};
  }
  std::string_view host = text.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  } else if (host.find(':') != std::string_view::npos) {
    return std::nullopt;  // an IPv6 address needs its brackets before a port
  }
  const auto port = parse_port(text.substr(colon + 1));
  if (host.empty() || !port) return std::nullopt;
  return ListenAddress{std::string(host), *port};
}

SocketLine::SocketLine(const ListenAddress& address, int receive_buffer) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(address.port);
  const int looked_up = getaddrinfo(address.host.c_str(), port.c_str(), &hints, &found);
  if (looked_up != 0) {
    throw std::runtime_error(address.host + ": " + gai_strerror(looked_up));
  }
  const std::unique_ptr<addrinfo, AddressListFree> candidates(found);
  listener_ =
      listen_on(candidates.get(), receive_buffer > 0 ? receive_buffer : SMALLEST_RECEIVE_BUFFER);
  if (listener_ < 0) {
    throw std::runtime_error("cannot listen on " + address.host + ":" + port + ": " +
                             std::strerror(errno));
  }
  printer_name_ = name_of(listener_);
}

SocketLine::~SocketLine() {
  close_connection();
  if (listener_ >= 0) close(listener_);
}

pollfd SocketLine::watched(bool may_take) const {
  if (connection_ < 0) return pollfd{may_take ? listener_ : -1, POLLIN, 0};
  return pollfd{may_take ? connection_ : -1, POLLIN, 0};
}

Line::Received SocketLine::receive(char* into, std::size_t size) {
  if (connection_ < 0) {
    if (listener_ >= 0)
      connection_ = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    return Received{};
  }
  const ssize_t got = read(connection_, into, size);
  if (got > 0) return Received{Found::BYTES, static_cast<std::size_t>(got)};
  if (got < 0 && (errno == EAGAIN || errno == EINTR)) return Received{};
  close_connection();  // the sender's close, or a reset
  return Received{Found::WRITER_GONE, 0};
}

void SocketLine::hang_up() {
  // A reset, not an orderly close: the sender's very next write fails.
  const linger at_once{1, 0};
  if (connection_ >= 0) setsockopt(connection_, SOL_SOCKET, SO_LINGER, &at_once, sizeof at_once);
  close_connection();
  if (listener_ >= 0) close(listener_);
  listener_ = -1;
}

void SocketLine::close_connection() {
  if (connection_ >= 0) close(connection_);
  connection_ = -1;
}

}  // namespace kveltar::emulator

#include "platform/network_printer_device_linux.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <linux/sockios.h>

#include <cerrno>
#include <charconv>
#include <thread>
#include <utility>

#include "platform/printer_errno.h"

namespace kveltar::platform {
namespace {

using std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;

// How often close() looks at the send queue while it drains.
constexpr milliseconds DRAIN_PAUSE{10};

// Hands one byte to the socket; a peer that has gone is an EPIPE, never a SIGPIPE.
ssize_t send_call(int fd, std::uint8_t byte) { return ::send(fd, &byte, 1, MSG_NOSIGNAL); }

// The port text after the host: empty gives the default port.
std::optional<std::uint16_t> parse_port(std::string_view text) {
  if (text.empty()) return RAW_PRINTING_PORT;
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || value < 1 || value > 65535) {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

// Connects the non-blocking socket, waiting for the answer up to the time-out.
bool connect_within(int fd, const addrinfo& address, milliseconds timeout) {
  if (connect(fd, address.ai_addr, address.ai_addrlen) == 0) return true;
  if (errno != EINPROGRESS) return false;
  const SteadyClock::time_point deadline = SteadyClock::now() + timeout;
  pollfd answer{fd, POLLOUT, 0};
  int ready = 0;
  do {
    const milliseconds left = std::chrono::ceil<milliseconds>(deadline - SteadyClock::now());
    if (left <= milliseconds::zero()) return false;
    ready = poll(&answer, 1, static_cast<int>(left.count()));
  } while (ready < 0 && errno == EINTR);
  int error = 0;
  socklen_t length = sizeof error;
  return ready > 0 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

// A socket connected to the first of the host's addresses that answers, or -1.
int connect_to(const NetworkAddress& address, milliseconds timeout) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(address.port);
  if (getaddrinfo(address.host.c_str(), port.c_str(), &hints, &found) != 0) return -1;
  int fd = -1;
  for (const addrinfo* candidate = found; candidate != nullptr && fd < 0;
       candidate = candidate->ai_next) {
    fd = socket(candidate->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd >= 0 && !connect_within(fd, *candidate, timeout)) {
      ::close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(found);
  return fd;
}

// Bytes handed over but not yet acknowledged by the printer; 0 once the
// connection is closed or reset, when there is nothing left to wait for.
int unacknowledged_bytes(int fd) {
  tcp_info info{};
  socklen_t length = sizeof info;
  if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0 || info.tcpi_state == TCP_CLOSE) {
    return 0;
  }
  int queued = 0;
  return ioctl(fd, SIOCOUTQ, &queued) == 0 ? queued : 0;
}

// Reads and drops whatever the printer sent back: unread data at close
// would make the system reset the connection.
void discard_input(int fd) {
  char scrap[512];
  while (recv(fd, scrap, sizeof scrap, MSG_DONTWAIT) > 0) {
  }
}

// Waits while the printer keeps acknowledging bytes, until it has them all.
void wait_until_acknowledged(int fd, milliseconds no_progress_timeout) {
  int last = unacknowledged_bytes(fd);
  SteadyClock::time_point deadline = SteadyClock::now() + no_progress_timeout;
  while (last > 0 && SteadyClock::now() < deadline) {
    discard_input(fd);
    std::this_thread::sleep_for(DRAIN_PAUSE);
    const int left = unacknowledged_bytes(fd);
    if (left < last) deadline = SteadyClock::now() + no_progress_timeout;
    last = left;
  }
}

}  // namespace

std::optional<NetworkAddress> parse_network_address(std::string_view name) {
  if (!name.starts_with(NETWORK_PRINTER_SCHEME)) return std::nullopt;
  std::string_view rest = name.substr(NETWORK_PRINTER_SCHEME.size());
  std::string_view host;
  if (rest.starts_with('[')) {
    const std::size_t close = rest.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = rest.substr(1, close - 1);
    rest.remove_prefix(close + 1);
    if (!rest.empty() && !rest.starts_with(':')) return std::nullopt;
  } else {
    host = rest.substr(0, rest.find(':'));
    rest.remove_prefix(host.size());
  }
  if (host.empty()) return std::nullopt;
  const bool has_port = rest.starts_with(':');
  if (has_port && rest.size() == 1) return std::nullopt;
  const std::optional<std::uint16_t> port = parse_port(has_port ? rest.substr(1) : rest);
  if (!port) return std::nullopt;
  return NetworkAddress{std::string(host), *port};
}

NetworkPrinterDevice::NetworkPrinterDevice(std::string name, milliseconds no_progress_timeout)
    : name_(std::move(name)), no_progress_timeout_(no_progress_timeout) {}

NetworkPrinterDevice::~NetworkPrinterDevice() { close(); }

std::optional<DeviceFailure> NetworkPrinterDevice::open() {
  const std::optional<NetworkAddress> address = parse_network_address(name_);
  if (address) fd_ = connect_to(*address, no_progress_timeout_);
  if (fd_ < 0) return DeviceFailure::UNAVAILABLE;
  return std::nullopt;
}

std::optional<DeviceFailure> NetworkPrinterDevice::write_byte(std::uint8_t byte) {
  if (fd_ < 0) return DeviceFailure::UNAVAILABLE;
  const int error = write_byte_within(fd_, byte, no_progress_timeout_, send_call);
  if (error == 0) return std::nullopt;
  failed_ = true;
  return failure_of_errno(error);
}

void NetworkPrinterDevice::close() {
  if (fd_ < 0) return;
  shutdown(fd_, SHUT_WR);
  // After a failed write the printer is not taking bytes: waiting for it
  // would only hold the operator at the end for another time-out.
  if (!failed_) wait_until_acknowledged(fd_, no_progress_timeout_);
  discard_input(fd_);
  ::close(fd_);
  fd_ = -1;
}

}  // namespace kveltar::platform

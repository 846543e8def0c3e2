// A network printer's raw socket: connect, send, its queue, hang-ups.
#include "device/network_printer_device_linux.h"

#include <linux/sockios.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <utility>

#include "device/poll_writable.h"
#include "device/printer_errno.h"
#include "device/queue_drain.h"
#include "device/wait_hook.h"

namespace kveltar::device {
namespace {

using std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;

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
    ready = poll_in_slices(answer, static_cast<int>(left.count()));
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

// Turns off the coalescing of small sends (Nagle): a print statement is one
// send already, and with it a statement waited for the acknowledgement of
// the last, which a printer with a window of a few hundred bytes delays
// (some 40 ms), so that the acknowledgements metered the line.
void send_at_once(int fd) {
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// The bytes handed over but not yet acknowledged by the printer (SIOCOUTQ),
// or the errno of the connection: a pending error (a reset, say), or EPIPE
// when it is closed while bytes are outstanding, which can never be sent now.
int unacknowledged_bytes(int fd, int& queued) {
  int error = 0;
  socklen_t length = sizeof error;
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
  if (error != 0) return error;
  if (ioctl(fd, SIOCOUTQ, &queued) != 0) return errno;
  tcp_info info{};
  length = sizeof info;
  if (queued > 0 && getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) == 0 &&
      info.tcpi_state == TCP_CLOSE) {
    return EPIPE;
  }
  return 0;
}

// Reads and drops whatever the printer sent back: unread data at close
// would make the system reset the connection.
void discard_input(int fd) {
  char scrap[512];
  while (recv(fd, scrap, sizeof scrap, MSG_DONTWAIT) > 0) {
  }
}

}  // namespace

bool is_network_printer_name(std::string_view name) {
  return name.starts_with(NETWORK_PRINTER_SCHEME) || name.starts_with(SOCKET_PRINTER_SCHEME);
}

std::optional<NetworkAddress> parse_network_address(std::string_view name) {
  if (!is_network_printer_name(name)) return std::nullopt;
  std::string_view rest = name.substr(name.find("://") + 3);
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
    : DescriptorPrinterDevice(no_progress_timeout, waiting_clock(), Pacing::QUEUE_SHOWN),
      name_(std::move(name)) {}

NetworkPrinterDevice::~NetworkPrinterDevice() { close(); }

std::optional<DeviceFailure> NetworkPrinterDevice::open() {
  const std::optional<NetworkAddress> address = parse_network_address(name_);
  if (address) fd_ = connect_to(*address, no_progress_timeout_);
  if (fd_ < 0) return DeviceFailure::UNAVAILABLE;
  send_at_once(fd_);
  return std::nullopt;
}

// A peer that has gone is an EPIPE, never a SIGPIPE.
ssize_t NetworkPrinterDevice::write_some(const char* bytes, std::size_t size) {
  return ::send(fd_, bytes, size, MSG_NOSIGNAL);
}

WaitAnswer NetworkPrinterDevice::wait_writable(milliseconds timeout) {
  return poll_writable(fd_, timeout);
}

DeviceStatus NetworkPrinterDevice::status() {
  DeviceStatus status;
  int queued = 0;
  if (ioctl(fd_, SIOCOUTQ, &queued) == 0) status.queued = static_cast<std::size_t>(queued);
  return status;
}

DeviceFailure NetworkPrinterDevice::failure_of(int error) { return failure_of_errno(error); }

std::optional<DeviceFailure> NetworkPrinterDevice::drain_queue() {
  // What the printer sends back meanwhile is read and dropped, so that a
  // printer that waits until its answers are read is not held up.
  const int error = wait_until_queue_empty(
      [this](int& queued) {
        discard_input(fd_);
        return unacknowledged_bytes(fd_, queued);
      },
      no_progress_timeout_);
  if (error == 0) return std::nullopt;
  return failure_of_errno(error);
}

// The connection's own error first, as it names the failure (a reset, the
// printer unreachable); then a printer that has closed its side, which a raw
// printer does only when it gives the job up.
std::optional<DeviceFailure> NetworkPrinterDevice::watch() {
  if (fd_ < 0) return std::nullopt;
  pollfd look{fd_, POLLRDHUP, 0};
  if (poll(&look, 1, 0) < 0) return std::nullopt;  // interrupted: the next look tells
  int queued = 0;
  if (const int error = unacknowledged_bytes(fd_, queued); error != 0) {
    return failure_of_errno(error);
  }
  if ((look.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) return DeviceFailure::FAULT;
  discard_input(fd_);
  if (queue_watch_.stalled(static_cast<std::size_t>(queued))) return DeviceFailure::TIMEOUT;
  return std::nullopt;
}

void NetworkPrinterDevice::close() {
  if (fd_ < 0) return;
  writer_.flush();
  shutdown(fd_, SHUT_WR);
  discard_input(fd_);
  ::close(fd_);
  fd_ = -1;
}

}  // namespace kveltar::device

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
#include <utility>

#include "device/name_scheme.h"
#include "device/poll_writable.h"
#include "device/printer_errno.h"
#include "device/printer_row.h"
#include "device/queue_drain.h"
#include "device/uri_parts.h"
#include "device/wait_hook.h"

namespace kveltar::device {
namespace {

using std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;

// Connects the non-blocking socket, waiting for the answer up to the
// time-out: 0, or the errno of the refusal (ETIMEDOUT when none came).
int connect_within(int fd, const addrinfo& address, milliseconds timeout) {
  if (connect(fd, address.ai_addr, address.ai_addrlen) == 0) return 0;
  if (errno != EINPROGRESS) return errno;
  const SteadyClock::time_point deadline = SteadyClock::now() + timeout;
  pollfd answer{fd, POLLOUT, 0};
  int ready = 0;
  do {
    const milliseconds left = std::chrono::ceil<milliseconds>(deadline - SteadyClock::now());
    if (left <= milliseconds::zero()) return ETIMEDOUT;
    ready = poll_in_slices(answer, static_cast<int>(left.count()));
  } while (ready < 0 && errno == EINTR);
  if (ready < 0) return errno;
  if (ready == 0) return ETIMEDOUT;
  int error = 0;
  socklen_t length = sizeof error;
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
  return error;
}

// A socket connected to the first of the host's addresses that answers, or
// -1 with the reason in `refusal`: the name's lookup, or the last address's
// refusal.
int connect_to(const NetworkAddress& address, milliseconds timeout, std::string& refusal) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(address.port);
  if (const int error = getaddrinfo(address.host.c_str(), port.c_str(), &hints, &found);
      error != 0) {
    refusal = error == EAI_SYSTEM ? errno_reason(errno) : gai_strerror(error);
    return -1;
  }
  int fd = -1;
  for (const addrinfo* candidate = found; candidate != nullptr && fd < 0;
       candidate = candidate->ai_next) {
    fd = socket(candidate->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      refusal = errno_reason(errno);
    } else if (const int error = connect_within(fd, *candidate, timeout); error != 0) {
      refusal = errno_reason(error);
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
  return has_scheme(name, NETWORK_PRINTER_SCHEME) || has_scheme(name, SOCKET_PRINTER_SCHEME);
}

// The print system's own URI parser: "[::1]", a port in 1..65535, the path
// and options of the print system's spelling ("socket://HOST:PORT/?..."),
// which a raw socket has no use for; no user.
std::optional<NetworkAddress> parse_network_address(std::string_view name) {
  if (!is_network_printer_name(name)) return std::nullopt;
  const std::optional<UriParts> uri = split_uri(name);
  if (!uri || uri->host.empty() || !uri->user.empty() || uri->port < 0 || uri->port > 65535 ||
      (!uri->resource.empty() && !uri->resource.starts_with('/'))) {
    return std::nullopt;
  }
  // libcups gives a port of none for an unknown scheme (tcp), its own default for socket.
  return NetworkAddress{uri->host,
                        uri->port == 0 ? RAW_PRINTING_PORT : static_cast<std::uint16_t>(uri->port)};
}

NetworkPrinterDevice::NetworkPrinterDevice(std::string name, milliseconds no_progress_timeout)
    : DescriptorPrinterDevice(name, no_progress_timeout, waiting_clock(), Pacing::QUEUE_SHOWN),
      name_(std::move(name)) {}

NetworkPrinterDevice::~NetworkPrinterDevice() { close(); }

std::optional<DeviceFailure> NetworkPrinterDevice::open() {
  const std::optional<NetworkAddress> address = parse_network_address(name_);
  if (!address) return failed(DeviceFailure::UNAVAILABLE, NO_PRINTER_NAME_REASON);
  std::string refusal;
  fd_ = connect_to(*address, no_progress_timeout_, refusal);
  if (fd_ < 0) return failed(DeviceFailure::UNAVAILABLE, refusal);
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

// A reset reaches a sender as ECONNRESET or, once told, as EPIPE, whichever
// send meets it first: the row says the same for both.
DeviceFailure NetworkPrinterDevice::failure_of(int error) {
  if (error == ETIMEDOUT) return failed(DeviceFailure::TIMEOUT, no_progress_reason());
  if (error == EPIPE || error == ECONNRESET) {
    return failed(DeviceFailure::FAULT, "The printer closed or reset the connection");
  }
  return failed(failure_of_errno(error), errno_reason(error));
}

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
  return failure_of(error);
}

// The connection's own error first, as it names the failure (a reset, the
// printer unreachable); then a printer that has closed its side, which a raw
// printer does only when it gives the job up.
std::optional<DeviceFailure> NetworkPrinterDevice::watch() {
  if (fd_ < 0) return std::nullopt;
  pollfd look{fd_, POLLRDHUP, 0};
  if (poll(&look, 1, 0) < 0) return std::nullopt;  // interrupted: the next look tells
  int queued = 0;
  if (const int error = unacknowledged_bytes(fd_, queued); error != 0) return failure_of(error);
  if ((look.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) {
    return failed(DeviceFailure::FAULT, "The printer closed the connection");
  }
  discard_input(fd_);
  if (queue_watch_.stalled(static_cast<std::size_t>(queued))) {
    return failed(DeviceFailure::TIMEOUT, no_progress_reason());
  }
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

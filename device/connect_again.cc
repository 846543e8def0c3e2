// libcups' reconnect on a thread of its own, stopped at a deadline or the operator's key.
#include "device/connect_again.h"

#include <cups/cups.h>
#include <cups/http.h>
#include <dirent.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <future>
#include <optional>
#include <utility>

#include "device/wait_hook.h"

namespace kveltar::device {
namespace {

using SteadyClock = std::chrono::steady_clock;

// True when the socket address is one of the server's (address and port).
bool is_server_address(const sockaddr_storage& peer, const http_addrlist_t* addresses) {
  for (const http_addrlist_t* entry = addresses; entry != nullptr; entry = entry->next) {
    const http_addr_t& address = entry->addr;
    if (peer.ss_family == AF_INET && address.addr.sa_family == AF_INET) {
      const auto& ours = reinterpret_cast<const sockaddr_in&>(peer);
      if (ours.sin_port == address.ipv4.sin_port &&
          ours.sin_addr.s_addr == address.ipv4.sin_addr.s_addr) {
        return true;
      }
    }
    if (peer.ss_family == AF_INET6 && address.addr.sa_family == AF_INET6) {
      const auto& ours = reinterpret_cast<const sockaddr_in6&>(peer);
      if (ours.sin6_port == address.ipv6.sin6_port &&
          std::memcmp(&ours.sin6_addr, &address.ipv6.sin6_addr, sizeof ours.sin6_addr) == 0) {
        return true;
      }
    }
  }
  return false;
}

// Shuts down every socket of the program connected to the server: the one
// the connecting thread holds, whose handshake then ends at once. No
// other socket of the program is connected to a print server meanwhile
// (the connection being made again is its only one).
void shut_down_connections_to(const http_addrlist_t* addresses) {
  DIR* descriptors = opendir("/proc/self/fd");
  if (descriptors == nullptr) return;
  while (const dirent* entry = readdir(descriptors)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    if (*end != '\0' || end == entry->d_name || fd == dirfd(descriptors)) continue;
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &length) != 0) {
      continue;
    }
    if (is_server_address(peer, addresses)) shutdown(static_cast<int>(fd), SHUT_RDWR);
  }
  closedir(descriptors);
}

// What the connecting thread found; libcups' error text is its thread's own.
struct Attempt {
  bool connected = false;
  int error = 0;
  std::string cups_error;
};

// Runs the work on a thread of its own that takes no signal (it starts with
// every signal blocked), so that the program's handlers run on its one
// thread, whose waits the signals interrupt.
template <typename Work>
auto start_without_signals(Work work) {
  sigset_t every_signal;
  sigset_t previous;
  sigfillset(&every_signal);
  pthread_sigmask(SIG_SETMASK, &every_signal, &previous);
  auto result = std::async(std::launch::async, std::move(work));
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return result;
}

// Why a connect under way must stop now: the operator's key (when the wait
// is breakable) or the deadline; none while it may go on.
std::optional<ConnectOutcome::Status> reason_to_stop(SteadyClock::time_point deadline,
                                                     bool breakable) {
  if (breakable && look_broken()) return ConnectOutcome::BROKEN;
  if (SteadyClock::now() >= deadline) return ConnectOutcome::TIMED_OUT;
  return std::nullopt;
}

}  // namespace

ConnectOutcome connect_again(http_t* http, const http_addrlist_t* addresses,
                             SteadyClock::time_point deadline, bool breakable) {
  // libcups reads the word without synchronisation, as its cancel word is
  // meant to be set from elsewhere; this side writes it atomically.
  int cancel = 0;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now());
  std::future<Attempt> connecting = start_without_signals([http, &cancel, left] {
    Attempt attempt;
    attempt.connected = httpReconnect2(http, static_cast<int>(left.count()), &cancel) == 0;
    attempt.error = httpError(http);
    if (const char* text = cupsLastErrorString()) attempt.cups_error = text;
    return attempt;
  });
  std::optional<ConnectOutcome::Status> stopped_for;
  for (run_wait_hook(); connecting.wait_for(LOOK_SLICE) != std::future_status::ready;
       run_wait_hook()) {
    if (!stopped_for) stopped_for = reason_to_stop(deadline, breakable);
    if (!stopped_for) continue;
    // Told again every slice: the socket may be made after the first word.
    std::atomic_ref<int>(cancel).store(1);
    shut_down_connections_to(addresses);
  }
  // A connection made as it was being stopped may have been shut down: the
  // stop stands, and the next request opens it again.
  const Attempt attempt = connecting.get();
  if (stopped_for) return {*stopped_for, attempt.error, {}};
  if (attempt.connected) return {ConnectOutcome::CONNECTED, 0, {}};
  // libcups' own time for the connect ends with the deadline.
  if (SteadyClock::now() >= deadline) return {ConnectOutcome::TIMED_OUT, attempt.error, {}};
  return {ConnectOutcome::FAILED, attempt.error, attempt.cups_error};
}

}  // namespace kveltar::device

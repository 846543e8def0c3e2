// A slow link of the tests between a client and a server on 127.0.0.1: a
// proxy on a port of its own that passes what the client sends on at a
// metered rate, and the server's answers at once. Its small receive buffer
// keeps the bytes the client sent unacknowledged until the link has taken
// them, as a slow line's would be.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "testing/loopback_listener.h"

namespace kveltar {

class SlowLink {
 public:
  // Every connection to port() is passed to 127.0.0.1:`server_port`, the
  // client's bytes at `bytes_per_second`.
  SlowLink(std::uint16_t server_port, int bytes_per_second);
  ~SlowLink();
  SlowLink(const SlowLink&) = delete;
  SlowLink& operator=(const SlowLink&) = delete;

  std::uint16_t port() const { return listener_.port(); }
  // Cuts the link as a host that went silent would: every connection
  // passing is closed, and every connect after is never answered (the
  // link's queue of connections is left full, so the kernel drops them).
  void cut();
  // While dropping, every connection passing is closed and every new one
  // is closed as soon as it is taken, as a server reloading does with an
  // encrypted connection before its handshake is done.
  void set_dropping(bool dropping) { dropping_ = dropping; }

 private:
  // Accepts the connections, each passed on by a thread of its own.
  void accept_connections();
  // Passes one connection on until either end closes it or the link ends.
  void pass_on(int client);

  std::uint16_t server_port_;
  int bytes_per_second_;
  LoopbackListener listener_;
  std::atomic<bool> stopping_ = false;
  std::atomic<bool> cut_ = false;
  std::atomic<bool> dropping_ = false;
  std::atomic<bool> accepting_ = true;
  int queue_filler_ = -1;  // the connection that fills the queue once cut
  std::vector<std::thread> connections_;
  std::thread acceptor_;
};

}  // namespace kveltar

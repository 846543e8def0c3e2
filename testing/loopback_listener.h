// A TCP socket of the tests on 127.0.0.1, on a free port of its own: where a
// network printer of a test listens for the program.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace kveltar {

class LoopbackListener {
 public:
  struct Options {
    // False leaves the port bound but refusing connections.
    bool listening = true;
    // SO_REUSEADDR: a server of the test's that sets it too (as the print
    // system's do) can bind the port while this socket, not listening,
    // holds it for that server alone.
    bool shared = false;
    int backlog = 1;
    // A small receive buffer (and segment size) keeps a connection's window
    // small, as a printer with little memory has; 0 keeps the kernel's.
    int receive_buffer = 0;
    int segment_size = 0;
  };

  // Throws std::runtime_error when it cannot bind or listen.
  explicit LoopbackListener(const Options& options);
  LoopbackListener() : LoopbackListener(Options{}) {}
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  int fd() const { return fd_; }
  std::uint16_t port() const { return port_; }
  // The value to put in LPT1: "tcp://127.0.0.1:PORT".
  std::string printer_name() const;
  // Accepts one connection if it comes within the time-out; -1 when none did.
  int accept_one(std::chrono::milliseconds timeout) const;

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

// A connection to 127.0.0.1:port, its descriptor; -1 when none was made.
int connect_to_loopback(std::uint16_t port);

// True when something takes connections on the loopback port.
bool loopback_port_answers(std::uint16_t port);

}  // namespace kveltar

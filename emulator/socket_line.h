// The emulator as a network printer: a raw printing socket (the printer's
// port 9100 kind) that takes one connection at a time, a job on each, and
// reads it only as the printer has room. Its receive buffer is by default
// the smallest the system allows (some 2 KiB), so that a sender's queue
// stands still while the printer's memory is full, and it sees the printer's
// own pace; a larger one stands for a printer with more network memory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "emulator/line.h"

namespace kveltar::emulator {

struct ListenAddress {
  std::string host;        // a numeric address or a name, IPv6 without brackets
  std::uint16_t port = 0;  // 0: a free port the system picks
  bool operator==(const ListenAddress&) const = default;
};

// "9100" -> {"127.0.0.1", 9100}; "0.0.0.0:9100"; "[::1]:0"; nothing for a
// port outside 0..65535 or an empty host.
std::optional<ListenAddress> parse_listen_address(std::string_view text);

class SocketLine final : public Line {
 public:
  // Listens on the address, each connection with the receive buffer asked
  // (0: the least); throws std::runtime_error saying why it cannot.
  explicit SocketLine(const ListenAddress& address, int receive_buffer = 0);
  ~SocketLine() override;
  SocketLine(const SocketLine&) = delete;
  SocketLine& operator=(const SocketLine&) = delete;

  // Where it listens, as the program's LPT1 takes it: "tcp://127.0.0.1:9100",
  // "tcp://[::1]:9100" (the port the system picked, when 0 was asked for).
  const std::string& printer_name() const { return printer_name_; }

  // While the printer has room: the connection, for bytes, or with none the
  // listening socket, for the next sender.
  pollfd watched(bool may_take) const override;
  // Reads the connection; with none, accepts one and reads nothing yet. The
  // sender's close (or a reset) ends the job and its connection.
  Received receive(char* into, std::size_t size) override;
  // Closes the connection and stops listening: the sender's next write fails.
  void hang_up() override;

 private:
  void close_connection();

  int listener_ = -1;
  int connection_ = -1;
  std::string printer_name_;
};

}  // namespace kveltar::emulator

// A network printer's raw socket: "tcp://HOST[:PORT]" or "socket://HOST[:PORT]",
// port 9100 by default.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "device/descriptor_printer_device.h"
#include "device/printer_device.h"

namespace kveltar::device {

inline constexpr std::string_view NETWORK_PRINTER_SCHEME = "tcp://";
// The print system's own spelling of the same raw socket.
inline constexpr std::string_view SOCKET_PRINTER_SCHEME = "socket://";
inline constexpr std::uint16_t RAW_PRINTING_PORT = 9100;

struct NetworkAddress {
  std::string host;  // a name or a numeric address, IPv6 without its brackets
  std::uint16_t port;
  bool operator==(const NetworkAddress&) const = default;
};

// Parsed by the print system's own URI parser, the scheme in any case:
// "tcp://printer" -> {"printer", 9100}; "TCP://[::1]:9101" -> {"::1", 9101};
// "socket://printer:9101/?waiteof=false" (the print system's spelling, its
// path and options of no use to a raw socket) -> {"printer", 9101}; nothing
// for a name without either scheme, no host, a user, or a port outside 1..65535.
std::optional<NetworkAddress> parse_network_address(std::string_view name);

// True for a name of a raw socket (by its scheme alone, in any case).
bool is_network_printer_name(std::string_view name);

// Writes go through the joining writer as on a character device: a print
// statement in one send where the socket takes it, sent at once
// (TCP_NODELAY), with no rounds of the device's pace: the socket's queue
// shows the printer's progress.
class NetworkPrinterDevice final : public DescriptorPrinterDevice {
 public:
  explicit NetworkPrinterDevice(
      std::string name, std::chrono::milliseconds no_progress_timeout = NO_PROGRESS_TIMEOUT);
  ~NetworkPrinterDevice() override;
  NetworkPrinterDevice(const NetworkPrinterDevice&) = delete;
  NetworkPrinterDevice& operator=(const NetworkPrinterDevice&) = delete;

  // Connects within the time-out; a bad name, a refusal or no answer is
  // UNAVAILABLE, its row the system's reason ("Connection refused").
  std::optional<DeviceFailure> open() override;
  // A pending error of the connection (a reset is a FAULT), the printer
  // closing or hanging up (FAULT), or bytes sent and not acknowledged that
  // have not moved for the no-progress time-out (TIMEOUT). What the printer
  // sent back is read and dropped, as in drain().
  std::optional<DeviceFailure> watch() override;
  // Hands over what is still held (unless a write failed), shuts the sending
  // side down and closes, without waiting for the acknowledgements: drain() has.
  void close() override;

 private:
  // What drain() waits for once nothing is held: until the printer has acknowledged every
  // byte sent (SIOCOUTQ: nothing unsent or unacknowledged); a reset
  // connection with bytes outstanding is a FAULT.
  std::optional<DeviceFailure> drain_queue() override;
  // The socket's system calls, for the joining writer.
  ssize_t write_some(const char* bytes, std::size_t size) override;
  WaitAnswer wait_writable(std::chrono::milliseconds timeout) override;
  // The bytes sent and not yet acknowledged.
  DeviceStatus status() override;
  DeviceFailure failure_of(int error) override;

  std::string name_;
};

}  // namespace kveltar::device

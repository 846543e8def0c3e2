// A network printer's raw socket: "tcp://HOST[:PORT]", port 9100 by default.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/printer_device.h"
#include "platform/timed_byte_write.h"

namespace kveltar::platform {

inline constexpr std::string_view NETWORK_PRINTER_SCHEME = "tcp://";
inline constexpr std::uint16_t RAW_PRINTING_PORT = 9100;

struct NetworkAddress {
  std::string host;  // a name or a numeric address, IPv6 without its brackets
  std::uint16_t port;
  bool operator==(const NetworkAddress&) const = default;
};

// "tcp://printer" -> {"printer", 9100}; "tcp://[::1]:9101" -> {"::1", 9101};
// nothing for a name without the scheme, an empty host or a port outside 1..65535.
std::optional<NetworkAddress> parse_network_address(std::string_view name);

class NetworkPrinterDevice final : public PrinterDevice {
 public:
  explicit NetworkPrinterDevice(std::string name,
                                std::chrono::milliseconds no_progress_timeout = NO_PROGRESS_TIMEOUT);
  ~NetworkPrinterDevice() override;
  NetworkPrinterDevice(const NetworkPrinterDevice&) = delete;
  NetworkPrinterDevice& operator=(const NetworkPrinterDevice&) = delete;

  // Connects within the time-out; a bad name, a refusal or no answer is UNAVAILABLE.
  std::optional<DeviceFailure> open() override;
  // One send per byte; the system's coalescing of small sends (Nagle) stays on.
  std::optional<DeviceFailure> write_byte(std::uint8_t byte) override;
  // Until the printer has acknowledged every byte sent (SIOCOUTQ: nothing
  // unsent or unacknowledged); a reset connection with bytes outstanding is
  // a FAULT.
  std::optional<DeviceFailure> drain() override;
  // Shuts the sending side down and closes, without waiting: drain() has.
  void close() override;

 private:
  std::string name_;
  std::chrono::milliseconds no_progress_timeout_;
  int fd_ = -1;
};

}  // namespace kveltar::platform

// What the printer's status says, looked at while the device takes nothing.
#pragma once

#include <cstddef>
#include <optional>

namespace kveltar::device {

struct DeviceStatus {
  bool out_of_paper = false;
  // The bytes the driver holds that the printer has not taken yet, where it
  // tells (a terminal line's output queue, a socket's unacknowledged bytes).
  std::optional<std::size_t> queued;
};

}  // namespace kveltar::device

// What tests read of a device's writer and pace that the program never needs.
#pragma once

#include <cstddef>

#include "device/device_pace.h"
#include "device/joining_writer.h"

namespace kveltar::device {

struct DeviceProbe {
  // Bytes handed over that the device has not taken yet.
  static std::size_t held(const JoiningWriter& writer) { return writer.held_.size(); }
  // The pace seen, in bytes a second; 0 before any.
  static double bytes_per_second(const DevicePace& pace) { return pace.pace_; }
};

}  // namespace kveltar::device

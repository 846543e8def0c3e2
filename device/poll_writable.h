// The look at a descriptor's writability that a device's wait is made of.
#pragma once

#include <chrono>

#include "device/wait_answer.h"

namespace kveltar::device {

// poll(2) for POLLOUT on the descriptor up to the time-out.
WaitAnswer poll_writable(int fd, std::chrono::milliseconds timeout);

}  // namespace kveltar::device

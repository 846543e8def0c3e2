#include "platform/fatal_signal_line_modes.h"

#include <csignal>
#include <atomic>

namespace kveltar::platform {
namespace {

// One kept line: its modes are written before its descriptor is published,
// and the descriptor is withdrawn before the place is reused, so that a
// handler never sees half a record.
struct KeptLine {
  volatile std::sig_atomic_t fd = -1;
  termios modes{};
};

// The printer is the one line besides the console; one place to spare.
KeptLine kept_lines[2];

}  // namespace

bool keep_line_modes_for_fatal_signals(int fd, const termios& modes) {
  for (KeptLine& line : kept_lines) {
    if (line.fd >= 0) continue;
    line.modes = modes;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    line.fd = fd;
    return true;
  }
  return false;
}

void forget_line_modes_for_fatal_signals(int fd) {
  for (KeptLine& line : kept_lines) {
    if (line.fd == fd) line.fd = -1;
  }
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

void restore_kept_line_modes() {
  for (const KeptLine& line : kept_lines) {
    const int fd = line.fd;
    if (fd >= 0) tcsetattr(fd, TCSANOW, &line.modes);
  }
}

}  // namespace kveltar::platform

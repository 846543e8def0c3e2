// Terminal lines' modes kept while the program holds them raw, and given back.
#include "device/kept_line_modes.h"

#include <atomic>
#include <csignal>

namespace kveltar::device {
namespace {

// One kept line: its modes are written before its descriptor is published,
// and the descriptor is withdrawn before the place is reused, so that a
// handler never sees half a record.
struct KeptLine {
  volatile std::sig_atomic_t fd = -1;
  termios given{};
  termios taken{};
};

// The printer is the one line besides the console; one place to spare.
KeptLine kept_lines[2];

// Sets the modes chosen from each kept line on it.
void set_kept_modes(const termios KeptLine::*modes) {
  for (const KeptLine& line : kept_lines) {
    const int fd = line.fd;
    if (fd >= 0) tcsetattr(fd, TCSANOW, &(line.*modes));
  }
}

}  // namespace

bool keep_line_modes(int fd, const termios& given, const termios& taken) {
  for (KeptLine& line : kept_lines) {
    if (line.fd >= 0) continue;
    line.given = given;
    line.taken = taken;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    line.fd = fd;
    return true;
  }
  return false;
}

void forget_line_modes(int fd) {
  for (KeptLine& line : kept_lines) {
    if (line.fd == fd) line.fd = -1;
  }
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

void restore_kept_line_modes() { set_kept_modes(&KeptLine::given); }

void retake_kept_line_modes() { set_kept_modes(&KeptLine::taken); }

}  // namespace kveltar::device

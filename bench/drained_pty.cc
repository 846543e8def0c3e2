// The pseudo-terminal drained by a thread.
#include "bench/drained_pty.h"

#include <poll.h>
#include <unistd.h>

#include <chrono>

namespace kveltar::bench {
namespace {

// How long the reader waits for output before it looks at its stop flag again.
constexpr int DRAIN_POLL_MS = 20;

}  // namespace

DrainedPty::DrainedPty(std::function<void(std::string_view, int)> on_output)
    : pty_(25, 80), on_output_(std::move(on_output)) {
  reader_ = std::thread([this] { drain(); });
}

DrainedPty::~DrainedPty() {
  stop_ = true;
  reader_.join();
}

void DrainedPty::drain() {
  char chunk[65536];
  while (!stop_) {
    pollfd ready{pty_.master(), POLLIN, 0};
    if (poll(&ready, 1, DRAIN_POLL_MS) <= 0) continue;
    const ssize_t got = read(pty_.master(), chunk, sizeof chunk);
    if (got > 0) {
      if (on_output_)
        on_output_(std::string_view(chunk, static_cast<std::size_t>(got)), pty_.master());
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
}

}  // namespace kveltar::bench

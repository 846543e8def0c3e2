// A pseudo-terminal: its master side held, its slave side opened by path.
#include "platform/pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace kveltar {

PseudoTerminal::PseudoTerminal(int rows, int columns) {
  winsize window{};
  window.ws_row = static_cast<unsigned short>(rows);
  window.ws_col = static_cast<unsigned short>(columns);
  char name[256] = {};
  int slave = -1;
  if (openpty(&master_, &slave, name, nullptr, rows > 0 ? &window : nullptr) != 0) {
    throw std::runtime_error("cannot make a pseudo-terminal");
  }
  ::close(slave);
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  slave_path_ = name;
}

PseudoTerminal::~PseudoTerminal() { hang_up(); }

std::string PseudoTerminal::read(std::size_t count, int wait_ms) const {
  std::string got;
  char chunk[4096];
  pollfd ready{master_, POLLIN, 0};
  while (got.size() < count && ::poll(&ready, 1, wait_ms) > 0) {
    const ssize_t n = ::read(master_, chunk, std::min(sizeof chunk, count - got.size()));
    if (n <= 0) break;
    got.append(chunk, static_cast<std::size_t>(n));
  }
  return got;
}

termios PseudoTerminal::settings() const {
  termios settings{};
  ::tcgetattr(master_, &settings);
  return settings;
}

void PseudoTerminal::set_size(int rows, int columns) {
  winsize window{};
  window.ws_row = static_cast<unsigned short>(rows);
  window.ws_col = static_cast<unsigned short>(columns);
  ::ioctl(master_, TIOCSWINSZ, &window);
}

void PseudoTerminal::make_nonblocking() {
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
}

void PseudoTerminal::hang_up() {
  if (master_ >= 0) ::close(master_);
  master_ = -1;
}

}  // namespace kveltar

// The emulator's pseudo-terminal line and its flow control.
#include "emulator/pty_line.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace kveltar::emulator {

PtyLine::PtyLine(PseudoTerminal& pty) : pty_(pty), waiting_slave_(open_slave()) {}

PtyLine::~PtyLine() { writer_arrived(); }

void PtyLine::writer_arrived() {
  if (waiting_slave_ >= 0) close(waiting_slave_);
  waiting_slave_ = -1;
}

pollfd PtyLine::watched(bool may_take) const { return pollfd{may_take ? master() : -1, POLLIN, 0}; }

Line::Received PtyLine::receive(char* into, std::size_t size) {
  const ssize_t got = read(master(), into, size);
  if (got > 0) {
    writer_arrived();
    return Received{Found::BYTES, static_cast<std::size_t>(got)};
  }
  // EIO (or an end of file): no writer has the slave side open and nothing
  // it sent is left.
  if (got == 0 || errno == EIO) {
    if (waiting_slave_ < 0) waiting_slave_ = open_slave();
    return Received{Found::WRITER_GONE, 0};
  }
  return Received{};
}

std::uint64_t PtyLine::waiting_bytes() const {
  int count = 0;
  return ioctl(master(), FIONREAD, &count) == 0 ? static_cast<std::uint64_t>(count) : 0;
}

void PtyLine::hold(bool stopped) {
  if (stopped == stopped_) return;
  const int slave = waiting_slave_ >= 0 ? waiting_slave_ : open_slave();
  if (slave < 0) return;
  if (tcflow(slave, stopped ? TCOOFF : TCOON) == 0) stopped_ = stopped;
  if (slave != waiting_slave_) close(slave);
}

int PtyLine::open_slave() const {
  return open(pty_.slave_path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

}  // namespace kveltar::emulator

// The emulator's pseudo-terminal line and its flow control.
#include "emulator/pty_line.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace kveltar::emulator {

PtyLine::PtyLine(PseudoTerminal& pty) : pty_(pty), waiting_slave_(open_slave()) {}

PtyLine::~PtyLine() { writer_arrived(); }

void PtyLine::writer_arrived() {
  if (waiting_slave_ >= 0) close(waiting_slave_);
  waiting_slave_ = -1;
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

// Closing a terminal line without waiting for a queue its driver cannot drop.
#include "device/line_close.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace kveltar::device {
namespace {

// Closes every descriptor but the two kept.
void close_all_but(int kept, int also_kept) {
  const auto low = static_cast<unsigned>(std::min(kept, also_kept));
  const auto high = static_cast<unsigned>(std::max(kept, also_kept));
  if (low > 0) close_range(0, low - 1, 0);
  if (high > low + 1) close_range(low + 1, high - 1, 0);
  close_range(high + 1, UINT_MAX, 0);
}

// The closer: in a session of its own and holding nothing else, it waits
// until the program has closed its descriptor (the end of the pipe), so
// that its own close is surely the last, and makes it.
[[noreturn]] void be_the_closer(int fd, int program_closed) {
  setsid();
  close_all_but(fd, program_closed);
  char byte;
  while (read(program_closed, &byte, 1) < 0 && errno == EINTR) {
  }
  ::close(fd);
  _exit(0);
}

}  // namespace

void close_line(int fd) {
  int queued = 0;
  int program_closed[2];
  if (ioctl(fd, TIOCOUTQ, &queued) != 0 || queued == 0 || pipe2(program_closed, O_CLOEXEC) != 0) {
    ::close(fd);
    return;
  }
  // The child starts the closer and ends at once, so that no one waits for it.
  const pid_t child = fork();
  if (child == 0) {
    if (fork() == 0) {
      ::close(program_closed[1]);
      be_the_closer(fd, program_closed[0]);
    }
    _exit(0);
  }
  ::close(program_closed[0]);
  ::close(fd);
  ::close(program_closed[1]);
  if (child > 0) waitpid(child, nullptr, 0);
}

}  // namespace kveltar::device

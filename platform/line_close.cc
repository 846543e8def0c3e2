// Closing a terminal line without waiting for a queue its driver cannot drop.
#include "platform/line_close.h"

#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>

namespace kveltar::platform {

void close_line(int fd) {
  int queued = 0;
  if (ioctl(fd, TIOCOUTQ, &queued) != 0 || queued == 0) {
    ::close(fd);
    return;
  }
  // The child starts the closer and ends at once; the closer, in a session
  // of its own and holding nothing else, makes the last close.
  const pid_t child = fork();
  if (child == 0) {
    if (fork() == 0) {
      setsid();
      if (fd > 0) close_range(0, static_cast<unsigned>(fd) - 1, 0);
      close_range(static_cast<unsigned>(fd) + 1, UINT_MAX, 0);
      ::close(fd);
    }
    _exit(0);
  }
  ::close(fd);
  if (child > 0) waitpid(child, nullptr, 0);
}

}  // namespace kveltar::platform

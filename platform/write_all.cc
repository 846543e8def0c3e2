// Writing a whole buffer to a descriptor, whatever the write(2) calls take.
#include "platform/write_all.h"

#include <unistd.h>

#include <cerrno>

namespace kveltar::platform {

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return false;
    if (written == 0) {
      errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace kveltar::platform

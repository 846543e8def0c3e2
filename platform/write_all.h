// Writing a whole buffer to a descriptor: the one helper for it.
#pragma once

#include <string_view>

namespace kveltar::platform {

// Writes every byte: a short write goes on with the rest, an interrupted one
// (EINTR) is made again. False when a write fails (errno says why) or takes
// nothing (errno EIO). Async-signal-safe, so a signal handler may use it.
bool write_all(int fd, std::string_view bytes);

}  // namespace kveltar::platform

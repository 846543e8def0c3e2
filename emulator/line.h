// The emulator's end of the line a writer sends its bytes on: a
// pseudo-terminal (pty_line.h) or a listening socket (socket_line.h).
#pragma once

#include <poll.h>

#include <cstddef>
#include <cstdint>

namespace kveltar::emulator {

class Line {
 public:
  // What a look at the line found.
  enum class Found {
    BYTES,        // bytes were read
    NOTHING,      // nothing to read now
    WRITER_GONE,  // the writer has closed and everything it sent is read
  };
  struct Received {
    Found found = Found::NOTHING;
    std::size_t count = 0;  // the bytes read, for BYTES
  };

  virtual ~Line() = default;

  // What to wait on before the next look: the descriptor and the events that
  // say there is something to do; a descriptor of -1 when only time will
  // tell (the printer has no room and the line needs no look).
  virtual pollfd watched(bool may_take) const = 0;

  // Reads up to size bytes (at least 1) of what the writer has sent.
  virtual Received receive(char* into, std::size_t size) = 0;

  // The bytes the writer has sent that wait in the line to be read, where
  // the line tells; 0 where it holds the writer back by itself.
  virtual std::uint64_t waiting_bytes() const { return 0; }

  // Stops or restarts the writer, where the line does not by itself (a
  // socket's window closes when its receive buffer is full).
  virtual void hold(bool) {}

  // Ends the writer's connection at once: its next write fails.
  virtual void hang_up() = 0;
};

}  // namespace kveltar::emulator

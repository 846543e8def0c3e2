// A pseudo-terminal for the printer emulator, tests and benchmarks: the owner
// holds the master side; the code under test opens the slave side by its
// path, as it would a serial line or a terminal.
#pragma once

#include <termios.h>

#include <cstddef>
#include <string>

namespace kveltar {

class PseudoTerminal {
 public:
  // A new pseudo-terminal of the given size (0 rows: the system's default).
  // The slave side is closed again, so that only the code under test holds
  // it. Throws std::runtime_error when none can be made.
  explicit PseudoTerminal(int rows = 0, int columns = 0);
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  int master() const { return master_; }
  const std::string& slave_path() const { return slave_path_; }

  // Up to count bytes that come out of the master side, waiting up to
  // wait_ms for each piece.
  std::string read(std::size_t count, int wait_ms = 1000) const;
  // The slave's settings, as seen through the master.
  termios settings() const;
  // Changes the size the slave side reports (and signals its foreground group).
  void set_size(int rows, int columns);
  // Reads on the master side return at once, with EAGAIN when nothing is there.
  void make_nonblocking();
  // Closes the master: the slave's line is hung up.
  void hang_up();

 private:
  int master_ = -1;
  std::string slave_path_;
};

}  // namespace kveltar

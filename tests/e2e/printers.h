// The printers of the end-to-end tests: the printer emulator on a
// pseudo-terminal, and network printers on 127.0.0.1 served from a thread
// of the test (one that takes some bytes and goes, one that reads at a pace).
#pragma once

#include <termios.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "testing/emulator_process.h"
#include "testing/loopback_listener.h"
#include "tests/e2e/processes.h"

namespace e2e {

class HornListener;

// The printer emulator: a pseudo-terminal that records what it receives.
class EmulatedPrinter {
 public:
  // extra_options are passed to the printer emulator (rate, stall, hang-up).
  explicit EmulatedPrinter(const ScratchDir& dir, std::vector<std::string> extra_options = {});
  EmulatedPrinter(const EmulatedPrinter&) = delete;
  EmulatedPrinter& operator=(const EmulatedPrinter&) = delete;
  // The device path to put in LPT1.
  const std::string& device() const { return process_.device(); }
  // Every byte received so far.
  std::string bytes() const;
  // Waits until at least count bytes have arrived, or the time-out.
  bool wait_for_bytes(std::size_t count, std::chrono::milliseconds timeout = 10s) const;
  // The line's modes as a writer opening it finds them (read through its own
  // descriptor, so only while no one holds the line raw for a reason).
  termios line_modes() const;
  // Switches the printer emulator off (SIGTERM) and waits until it has written
  // its paper; its exit status.
  int switch_off() { return process_.finish(true); }

 private:
  kveltar::EmulatorProcess process_;
};

// A network printer's raw socket on 127.0.0.1 that takes a number of bytes
// and then closes the connection, as a printer that goes away would, resets
// it, as one that is switched off or fails would, or holds it open reading
// nothing more, as a printer that is stuck would. With a pace it reads
// that many bytes a second through a 1 KiB window, as a slow printer with
// little memory: the rest of what was sent waits in the sender's socket.
class TcpPrinter {
 public:
  enum class Then { CLOSE, RESET, HOLD };
  explicit TcpPrinter(std::size_t take_bytes, Then then = Then::CLOSE, double bytes_per_second = 0);
  ~TcpPrinter();
  TcpPrinter(const TcpPrinter&) = delete;
  TcpPrinter& operator=(const TcpPrinter&) = delete;
  // The value to put in LPT1: "tcp://127.0.0.1:PORT".
  const std::string& address() const { return address_; }
  // The bytes taken, once the connection is closed (or no one connected in
  // time); a held connection is closed now.
  std::string bytes();

 private:
  // Accepts one connection, takes the bytes, holds the connection when asked
  // until bytes() or the end, and closes it.
  void serve(std::size_t take_bytes, Then then, double bytes_per_second);

  kveltar::LoopbackListener listener_;
  int release_[2] = {-1, -1};  // a byte or the close of the write end ends a hold
  std::string address_;
  std::string taken_;
  std::thread server_;
};

// Reads fd at a rate with an input memory, as the printer emulator does on its
// pseudo-terminal, and sounds the horn on horn_fd when it prints a bell,
// until fd's writer has closed and everything is printed, or ending is set.
void read_at_pace(int fd, double rate, std::uint64_t buffer, int horn_fd,
                  const std::atomic<bool>& ending);

// A network printer's raw socket on 127.0.0.1 that reads at a rate with an
// input memory (read_at_pace) and sounds its horn into the listener when it
// prints a bell. Serves one connection.
class PacedSocketPrinter {
 public:
  PacedSocketPrinter(double rate, std::uint64_t buffer, const HornListener& horn);
  ~PacedSocketPrinter();
  PacedSocketPrinter(const PacedSocketPrinter&) = delete;
  PacedSocketPrinter& operator=(const PacedSocketPrinter&) = delete;
  // The value to put in LPT1: "tcp://127.0.0.1:PORT".
  const std::string& address() const { return address_; }

 private:
  // Accepts one connection and reads it at the pace until it is closed or
  // the printer is destroyed.
  void serve(double rate, std::uint64_t buffer, int horn);

  kveltar::LoopbackListener listener_;
  std::string address_;
  std::atomic<bool> ending_{false};
  std::thread server_;
};

}  // namespace e2e

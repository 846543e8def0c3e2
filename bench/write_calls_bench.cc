// The system calls per print statement on each kind of device: 2,000
// statements of a line and its line end through the printer channel and the
// device layer, into a pseudo-terminal drained at full speed, a
// pseudo-terminal read at a serial line's pace (slower than the program
// writes, so that its buffer fills and the writer is refused, as by a full
// output queue), and a network printer's socket read at full speed. The
// calls are counted where the program makes them: this program's own
// write(2), send(2) and poll(2) stand in front of the C library's, for the
// thread that prints.
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "bench/drained_pty.h"
#include "bench/reading_printer.h"
#include "bench/sample_spread.h"
#include "bench/summary_line.h"
#include "device/first_printer_device.h"
#include "printrun/printer_channel.h"

namespace {

// The calls the printing thread made while counting.
struct Calls {
  long taken = 0;    // write(2) or send(2) that took bytes
  long refused = 0;  // ... that took none (EAGAIN)
  long polls = 0;
  long bytes = 0;
};

thread_local bool counting = false;
Calls calls;

// Counts one write or send that returned `result`.
void count_write(long result) {
  if (!counting) return;
  if (result > 0) {
    ++calls.taken;
    calls.bytes += result;
  } else {
    ++calls.refused;
  }
}

}  // namespace

extern "C" ssize_t write(int fd, const void* bytes, size_t size) {
  const long result = syscall(SYS_write, fd, bytes, size);
  count_write(result);
  return result;
}

extern "C" ssize_t send(int fd, const void* bytes, size_t size, int flags) {
  const long result = syscall(SYS_sendto, fd, bytes, size, flags, nullptr, 0);
  count_write(result);
  return result;
}

extern "C" int poll(struct pollfd* fds, nfds_t count, int timeout) {
  if (counting) ++calls.polls;
  const timespec wait{timeout / 1000, (timeout % 1000) * 1'000'000L};
  return static_cast<int>(
      syscall(SYS_ppoll, fds, count, timeout < 0 ? nullptr : &wait, nullptr, 0));
}

namespace kveltar::bench {
namespace {

constexpr int STATEMENTS = 2'000;
constexpr int LINE_LENGTH = 78;
// The serial-like line's pace: bytes a second its reader takes.
constexpr double SERIAL_PACE = 200'000;

enum class Kind { PTY, SERIAL_LIKE, SOCKET };

const char* kind_name(Kind kind) {
  switch (kind) {
    case Kind::PTY:
      return "pseudo-terminal, read at full speed";
    case Kind::SERIAL_LIKE:
      return "pseudo-terminal at a serial line's pace (200 KB/s)";
    case Kind::SOCKET:
      return "socket, read at full speed";
  }
  return "";
}

// Holds the reader of a device kind for as long as it is printed to.
struct Device {
  std::unique_ptr<DrainedPty> pty;
  std::unique_ptr<ReadingPrinter> socket;
  std::string name;
};

// Sleeps for as long as the serial line needs to pass the chunk on.
void pass_at_serial_pace(std::string_view chunk, int) {
  std::this_thread::sleep_for(
      std::chrono::duration<double>(static_cast<double>(chunk.size()) / SERIAL_PACE));
}

Device device_of(Kind kind) {
  Device device;
  if (kind == Kind::SOCKET) {
    device.socket = std::make_unique<ReadingPrinter>();
    device.name = device.socket->name();
  } else {
    device.pty = kind == Kind::PTY ? std::make_unique<DrainedPty>()
                                   : std::make_unique<DrainedPty>(pass_at_serial_pace);
    device.name = device.pty->slave_path();
  }
  return device;
}

// Prints the statements on the kind of device; the calls made and the seconds taken.
Calls count_calls(Kind kind, double& seconds) {
  const Device device = device_of(kind);
  const auto printer = device::make_printer_device(device.name);
  PrinterChannel channel(*printer);
  channel.set_width(UNLIMITED_WIDTH);
  channel.end_line();  // opens the device before the counting
  channel.flush();
  const std::string line(LINE_LENGTH, 'x');
  calls = {};
  counting = true;
  const SteadyClock::time_point start = SteadyClock::now();
  for (int statement = 0; statement < STATEMENTS; ++statement) {
    channel.print_item(line);
    channel.end_line();
  }
  channel.flush();
  seconds = std::chrono::duration<double>(SteadyClock::now() - start).count();
  counting = false;
  channel.drain();
  return calls;
}

void report(Kind kind) {
  double seconds = 0;
  const Calls counted = count_calls(kind, seconds);
  const double per_statement = static_cast<double>(counted.taken) / STATEMENTS;
  std::printf(" %s, %d statements of %d bytes in %.3f s:\n", kind_name(kind), STATEMENTS,
              LINE_LENGTH + 2, seconds);
  print_goal("writes that took bytes, per statement", fixed(per_statement, 3), per_statement <= 1.0,
             "<= 1");
  print_figure("writes refused (device busy), per statement",
               fixed(static_cast<double>(counted.refused) / STATEMENTS, 3));
  print_figure("polls, per statement", fixed(static_cast<double>(counted.polls) / STATEMENTS, 3));
  print_figure("bytes per write that took bytes",
               fixed(counted.taken > 0
                         ? static_cast<double>(counted.bytes) / static_cast<double>(counted.taken)
                         : 0,
                     1));
}

}  // namespace
}  // namespace kveltar::bench

int main() {
  std::printf("System calls per print statement\n");
  for (const auto kind : {kveltar::bench::Kind::PTY, kveltar::bench::Kind::SERIAL_LIKE,
                          kveltar::bench::Kind::SOCKET}) {
    kveltar::bench::report(kind);
  }
  return 0;
}

// The end-to-end tests' printers: the emulator on a pseudo-terminal and the network printers.
#include "tests/e2e/printers.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <stdexcept>

#include <gtest/gtest.h>

#include "emulator/head_pace.h"
#include "emulator/horn.h"
#include "tests/e2e/operator.h"

namespace e2e {
namespace {

// How long the network printer waits for the program to connect.
constexpr auto ACCEPT_TIMEOUT = 60s;
// How long a holding printer waits for the test to release it.
constexpr auto HOLD_TIMEOUT = 300s;

// A printer holds only what its small buffer takes, a slow one a window of
// 1 KiB; the rest of what was sent stays unacknowledged with the sender. The
// small segments of a printer that is not paced keep the sender's buffer
// small too (it grows by the segment size), so that the program is still
// sending when a printer that goes away has gone: loopback's segments would
// let it take a whole laser run at once.
kveltar::LoopbackListener::Options listener_for(double bytes_per_second) {
  kveltar::LoopbackListener::Options options;
  options.receive_buffer = bytes_per_second > 0 ? 1024 : 4096;
  if (bytes_per_second <= 0) options.segment_size = 536;
  return options;
}

// The most a paced printer reads at once: a tenth of a second's bytes.
std::size_t paced_piece(double bytes_per_second, std::size_t most) {
  if (bytes_per_second <= 0) return most;
  return std::clamp<std::size_t>(static_cast<std::size_t>(bytes_per_second / 10), 1, most);
}

}  // namespace

EmulatedPrinter::EmulatedPrinter(const ScratchDir& dir, std::vector<std::string> extra_options)
    : process_(PRINTER_EMULATOR_BINARY, std::move(extra_options), dir.path() / "printer.out") {
  if (device().empty()) throw std::runtime_error("printer emulator gave no device");
}

std::string EmulatedPrinter::bytes() const { return process_.recorded(); }

bool EmulatedPrinter::wait_for_bytes(std::size_t count, std::chrono::milliseconds timeout) const {
  // The count is looked at before the deadline, so bytes that are already there give true even
  // with a time-out of zero.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (bytes().size() < count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(POLL_INTERVAL);
  }
  return true;
}

termios EmulatedPrinter::line_modes() const {
  termios modes{};
  const int fd = open(device().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 || tcgetattr(fd, &modes) != 0)
    ADD_FAILURE() << "cannot read the modes of " << device();
  if (fd >= 0) close(fd);
  return modes;
}

TcpPrinter::TcpPrinter(std::size_t take_bytes, Then then, double bytes_per_second)
    : listener_(listener_for(bytes_per_second)), address_(listener_.printer_name()) {
  if (pipe2(release_, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  server_ = std::thread(
      [this, take_bytes, then, bytes_per_second] { serve(take_bytes, then, bytes_per_second); });
}

TcpPrinter::~TcpPrinter() {
  bytes();
  close(release_[0]);
}

void TcpPrinter::serve(std::size_t take_bytes, Then then, double bytes_per_second) {
  const int connection = listener_.accept_one(ACCEPT_TIMEOUT);
  if (connection < 0) {
    ADD_FAILURE() << "no connection to the network printer within " << ACCEPT_TIMEOUT.count()
                  << " s";
    return;
  }
  char buffer[256];
  while (taken_.size() < take_bytes) {
    const std::size_t piece =
        paced_piece(bytes_per_second, std::min(sizeof buffer, take_bytes - taken_.size()));
    const ssize_t got = read(connection, buffer, piece);
    if (got <= 0) break;
    taken_.append(buffer, static_cast<std::size_t>(got));
    if (bytes_per_second > 0) {
      std::this_thread::sleep_for(std::chrono::duration<double>(got / bytes_per_second));
    }
  }
  pollfd released{release_[0], POLLIN, 0};
  if (then == Then::HOLD &&
      poll(&released, 1, static_cast<int>(std::chrono::milliseconds(HOLD_TIMEOUT).count())) == 0) {
    ADD_FAILURE() << "the network printer was held " << HOLD_TIMEOUT.count()
                  << " s and never released";
  }
  if (then == Then::RESET) {
    const linger reset{1, 0};
    setsockopt(connection, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  }
  close(connection);
}

std::string TcpPrinter::bytes() {
  // The close must come before the join, or a held connection would keep the thread in its poll
  // for ever. Setting -1 makes a second call skip the close, and taken_ needs no lock because it
  // is read only after the join.
  if (release_[1] >= 0) close(release_[1]);
  release_[1] = -1;
  if (server_.joinable()) server_.join();
  return taken_;
}

PacedSocketPrinter::PacedSocketPrinter(double rate, std::uint64_t buffer, const HornListener& horn)
    : address_(listener_.printer_name()) {
  server_ = std::thread([this, rate, buffer, fd = horn.write_end()] { serve(rate, buffer, fd); });
}

PacedSocketPrinter::~PacedSocketPrinter() {
  ending_ = true;
  if (server_.joinable()) server_.join();
}

void PacedSocketPrinter::serve(double rate, std::uint64_t buffer, int horn_fd) {
  const int connection = listener_.accept_one(ACCEPT_TIMEOUT);
  if (connection < 0) {
    ADD_FAILURE() << "no connection to the network printer within " << ACCEPT_TIMEOUT.count()
                  << " s";
    return;
  }
  read_at_pace(connection, rate, buffer, horn_fd, ending_);
  close(connection);
}

void read_at_pace(int fd, double rate, std::uint64_t buffer, int horn_fd,
                  const std::atomic<bool>& ending) {
  const auto started = std::chrono::steady_clock::now();
  const auto now = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  };
  kveltar::emulator::HeadPace pace(rate, buffer);
  kveltar::emulator::Horn horn(-1, horn_fd);
  std::optional<double> first_byte;
  bool closed = false;
  while (!ending && !(closed && pace.idle())) {
    for (const double printed : pace.print_until(now())) {
      const auto ago = std::chrono::duration<double>(now() - printed);
      horn.sound(std::chrono::system_clock::now() -
                     std::chrono::duration_cast<std::chrono::system_clock::duration>(ago),
                 printed - first_byte.value_or(0));
    }
    const std::uint64_t room = closed ? 0 : pace.room(now());
    double wait = 0.1;
    if (const auto next = pace.next_change()) wait = std::clamp(*next - now(), 0.0, wait);
    const auto nanoseconds = static_cast<long>(wait * 1e9);
    const timespec timeout{nanoseconds / 1'000'000'000, nanoseconds % 1'000'000'000};
    if (room == 0) {
      ppoll(nullptr, 0, &timeout, nullptr);
      continue;
    }
    pollfd ready{fd, POLLIN, 0};
    if (ppoll(&ready, 1, &timeout, nullptr) <= 0) continue;
    char chunk[4096];
    const ssize_t got = read(fd, chunk, std::min<std::uint64_t>(room, sizeof chunk));
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (got <= 0) {
      closed = true;
      continue;
    }
    if (!first_byte) first_byte = now();
    pace.take(std::string_view(chunk, static_cast<std::size_t>(got)), now());
  }
}

}  // namespace e2e

// The tests' recording raw socket printer on 127.0.0.1.
#include "testing/recording_socket_printer.h"

#include <poll.h>
#include <unistd.h>

namespace kveltar {
namespace {

using namespace std::chrono_literals;

// How often the reader looks whether the printer is being taken down.
constexpr auto STOP_CHECK = 50ms;

}  // namespace

RecordingSocketPrinter::RecordingSocketPrinter() : reader_([this] { read_jobs(); }) {}

RecordingSocketPrinter::~RecordingSocketPrinter() {
  stopping_ = true;
  reader_.join();
}

std::string RecordingSocketPrinter::device_uri() const {
  return "socket://127.0.0.1:" + std::to_string(listener_.port());
}

std::string RecordingSocketPrinter::bytes_when(std::size_t size,
                                               std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (bytes_.size() >= size || std::chrono::steady_clock::now() >= deadline) return bytes_;
    }
    std::this_thread::sleep_for(10ms);
  }
}

void RecordingSocketPrinter::read_jobs() {
  while (!stopping_) {
    const int connection = listener_.accept_one(STOP_CHECK);
    if (connection >= 0) read_job(connection);
  }
}

void RecordingSocketPrinter::read_job(int connection) {
  char buffer[4096];
  while (!stopping_) {
    pollfd readable{connection, POLLIN, 0};
    if (poll(&readable, 1, static_cast<int>(STOP_CHECK.count())) == 0) continue;
    const ssize_t got = read(connection, buffer, sizeof buffer);
    if (got <= 0) break;
    std::lock_guard lock(mutex_);
    bytes_.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(connection);
}

}  // namespace kveltar

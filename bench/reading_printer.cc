// The network printer read by a thread.
#include "bench/reading_printer.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <vector>

namespace kveltar::bench {

ReadingPrinter::ReadingPrinter() : listener_({.backlog = 4}) {
  server_ = std::thread([this] { serve(); });
}

ReadingPrinter::~ReadingPrinter() {
  stop_ = true;
  server_.join();
}

int ReadingPrinter::connect_plain() const { return connect_to_loopback(listener_.port()); }

void ReadingPrinter::serve() {
  std::vector<pollfd> fds{{listener_.fd(), POLLIN, 0}};
  char chunk[65536];
  while (!stop_) {
    if (poll(fds.data(), fds.size(), 20) <= 0) continue;
    if (fds[0].revents & POLLIN) {
      fds.push_back({accept4(listener_.fd(), nullptr, nullptr, SOCK_CLOEXEC), POLLIN, 0});
    }
    for (std::size_t i = 1; i < fds.size(); ++i) {
      if ((fds[i].revents & (POLLIN | POLLHUP)) != 0 && read(fds[i].fd, chunk, sizeof chunk) <= 0) {
        close(fds[i].fd);
        fds.erase(fds.begin() + static_cast<std::ptrdiff_t>(i--));
      }
    }
  }
  for (std::size_t i = 1; i < fds.size(); ++i) close(fds[i].fd);
}

}  // namespace kveltar::bench

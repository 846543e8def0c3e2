// The end-to-end tests' horn listener and automated operator.
#include "tests/e2e/operator.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

namespace e2e {

HornListener::HornListener(const ScratchDir& dir) : fifo_(dir.path() / "horn") {
  if (mkfifo(fifo_.c_str(), 0600) != 0) throw std::runtime_error("cannot make the horn FIFO");
  read_end_ = open(fifo_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (read_end_ < 0) throw std::runtime_error("cannot open the horn FIFO");
}

HornListener::HornListener() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  read_end_ = ends[0];
  write_end_ = ends[1];
  fcntl(read_end_, F_SETFL, O_NONBLOCK);
}

HornListener::~HornListener() {
  close(read_end_);
  if (write_end_ >= 0) close(write_end_);
}

std::vector<std::string> HornListener::emulator_options() const {
  return {"--horn-file", fifo_.string()};
}

std::optional<double> horn_seconds(const std::string& line) {
  static const std::string MARK = " horn: the bell printed ";
  const std::size_t mark = line.find(MARK);
  if (mark == std::string::npos) return std::nullopt;
  return std::stod(line.substr(mark + MARK.size()));
}

std::optional<double> HornListener::wait(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const std::size_t end = pending_.find('\n');
    if (end != std::string::npos) {
      last_line_ = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return horn_seconds(last_line_);
    }
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd ready{read_end_, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
    char chunk[256];
    const ssize_t got = read(read_end_, chunk, sizeof chunk);
    if (got == 0) return std::nullopt;  // the printer has gone: no horn will come
    if (got > 0) pending_.append(chunk, static_cast<std::size_t>(got));
  }
}

Operator::Operator(Terminal& terminal, HornListener& horn, std::chrono::milliseconds timeout)
    : keys_(terminal.key_line()), thread_([this, &horn, timeout] {
        heard_ = horn.wait(timeout);
        if (heard_) keys_->press("Space");
      }) {}

Operator::~Operator() {
  if (thread_.joinable()) thread_.join();
}

std::optional<double> Operator::printer_seconds() {
  if (thread_.joinable()) thread_.join();
  return heard_;
}

}  // namespace e2e

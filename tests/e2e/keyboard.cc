// The keyboard a person types at: a pseudo-terminal with a multiplexer's client on it.
#include "tests/e2e/keyboard.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "platform/write_all.h"
#include "tests/e2e/processes.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

constexpr int ROWS = 25;
constexpr int COLUMNS = 80;

}  // namespace

Keyboard::Keyboard(const std::vector<std::string>& argv,
                   const std::map<std::string, std::string>& env)
    : terminal_(ROWS, COLUMNS),
      client_(argv, {.input = kveltar::ChildProcess::Stream::INHERITED,
                     .output = kveltar::ChildProcess::Stream::INHERITED,
                     .new_session = true,
                     .terminal = terminal_.slave_path(),
                     .folder = {},
                     .environment = env}) {
  drainer_ = std::thread([this] { drain(); });
}

Keyboard::~Keyboard() {
  ending_ = true;
  drainer_.join();
  terminal_.hang_up();
  if (!client_.wait_for(5s)) {
    client_.signal(SIGKILL);
    client_.wait();
  }
}

void Keyboard::type(std::string_view bytes) {
  if (!kveltar::platform::write_all(terminal_.master(), bytes))
    throw std::runtime_error("the keyboard's terminal takes no keys");
}

void Keyboard::type_apart(const std::vector<std::string>& keys, std::chrono::milliseconds apart) {
  for (std::size_t index = 0; index < keys.size(); ++index) {
    if (index > 0) std::this_thread::sleep_for(apart);
    type(keys[index]);
  }
}

unsigned Keyboard::wait_for_bell(unsigned seen, std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (bells_ <= seen && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(POLL_INTERVAL);
  }
  return bells_;
}

void Keyboard::drain() {
  bool in_string = false;  // inside an OSC string, which BEL may end
  bool after_escape = false;
  char chunk[4096];
  while (!ending_) {
    pollfd ready{terminal_.master(), POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(POLL_INTERVAL.count())) <= 0) continue;
    const ssize_t got = read(terminal_.master(), chunk, sizeof chunk);
    if (got <= 0) {
      // No one holds the slave side (yet, or any more).
      std::this_thread::sleep_for(POLL_INTERVAL);
      continue;
    }
    for (ssize_t index = 0; index < got; ++index) {
      const char byte = chunk[index];
      if (byte == '\a' && !in_string) ++bells_;
      if (byte == '\a' || (after_escape && byte == '\\')) in_string = false;
      if (after_escape && byte == ']') in_string = true;
      after_escape = byte == '\x1b';
    }
  }
}

std::vector<std::string> tmux_attach_command(const std::string& socket) {
  return {"tmux", "-L", socket, "-f", "/dev/null", "attach-session", "-t", "main"};
}

}  // namespace e2e

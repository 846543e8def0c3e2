// The keyboard of a terminal a person types at: a pseudo-terminal with a multiplexer's client on
// it.
#include "tests/e2e/keyboard.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "platform/write_all.h"
#include "tests/e2e/processes.h"

extern char** environ;

namespace e2e {
namespace {

using namespace std::chrono_literals;

constexpr int ROWS = 25;
constexpr int COLUMNS = 80;

// This process's environment with the assignments of env in place.
std::vector<std::string> environment_with(const std::map<std::string, std::string>& env) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string assignment = *entry;
    if (!env.contains(assignment.substr(0, assignment.find('='))))
      environment.push_back(assignment);
  }
  for (const auto& [name, value] : env) environment.push_back(name + "=" + value);
  return environment;
}

std::vector<char*> pointers_of(std::vector<std::string>& words) {
  std::vector<char*> pointers;
  for (std::string& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

Keyboard::Keyboard(const std::vector<std::string>& argv,
                   const std::map<std::string, std::string>& env)
    : terminal_(ROWS, COLUMNS) {
  std::vector<std::string> args = argv;
  std::vector<std::string> environment = environment_with(env);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // A new session: the terminal opened first becomes its controlling terminal.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    posix_spawn_file_actions_addopen(&actions, fd, terminal_.slave_path().c_str(), O_RDWR, 0);
  }
  const int failed = posix_spawnp(&pid_, args[0].c_str(), &actions, &attributes,
                                  pointers_of(args).data(), pointers_of(environment).data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (failed != 0) throw std::runtime_error("cannot start " + args[0]);
  drainer_ = std::thread([this] { drain(); });
}

Keyboard::~Keyboard() {
  ending_ = true;
  drainer_.join();
  terminal_.hang_up();
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (waitpid(pid_, nullptr, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      return;
    }
    std::this_thread::sleep_for(POLL_INTERVAL);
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

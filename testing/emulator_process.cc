// The printer emulator run as a child process for tests: its device, its bytes, its end.
#include "testing/emulator_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace kveltar {

EmulatorProcess::EmulatorProcess(const std::string& binary, std::vector<std::string> options,
                                       std::filesystem::path output)
    : output_(std::move(output)) {
  options.insert(options.begin(), binary);
  options.push_back(output_.string());
  std::vector<char*> argv;
  for (std::string& option : options) argv.push_back(option.data());
  argv.push_back(nullptr);
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // A session of its own: no controlling terminal, so its horn rings no one's terminal.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  const int failed = posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (failed != 0) {
    ::close(out[0]);
    pid_ = -1;
    throw std::runtime_error("cannot start " + binary);
  }
  char c = 0;
  while (::read(out[0], &c, 1) == 1 && c != '\n') device_.push_back(c);
  ::close(out[0]);
}

EmulatorProcess::~EmulatorProcess() {
  if (pid_ > 0) finish(true);
}

std::string EmulatorProcess::recorded() const {
  std::ifstream file(output_, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

int EmulatorProcess::finish(bool terminate) {
  if (pid_ <= 0) return -1;
  if (terminate) ::kill(pid_, SIGTERM);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace kveltar

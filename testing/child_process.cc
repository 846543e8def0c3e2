// The tests' child processes: posix_spawn with pipes, sessions, folders and variables.
#include "testing/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace kveltar {
namespace {

// How often wait_for looks again.
constexpr auto POLL_INTERVAL = std::chrono::milliseconds(20);

// The test's environment with the variables set over it, as "NAME=value".
std::vector<std::string> environment_with(const std::map<std::string, std::string>& variables) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string assignment = *entry;
    if (!variables.contains(assignment.substr(0, assignment.find('='))))
      environment.push_back(assignment);
  }
  for (const auto& [name, value] : variables) environment.push_back(name + "=" + value);
  return environment;
}

std::vector<char*> pointers_to(std::vector<std::string>& words) {
  std::vector<char*> pointers;
  for (std::string& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Sets up one standard stream of the child; the test's end of a pipe, or -1.
int set_stream(posix_spawn_file_actions_t& actions, ChildProcess::Stream stream, int child_fd,
               std::vector<int>& child_ends) {
  if (stream == ChildProcess::Stream::INHERITED) return -1;
  if (stream == ChildProcess::Stream::DEV_NULL) {
    posix_spawn_file_actions_addopen(&actions, child_fd, "/dev/null",
                                     child_fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
    return -1;
  }
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const bool child_reads = child_fd == STDIN_FILENO;
  posix_spawn_file_actions_adddup2(&actions, ends[child_reads ? 0 : 1], child_fd);
  child_ends.push_back(ends[child_reads ? 0 : 1]);
  return ends[child_reads ? 1 : 0];
}

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

std::string read_to_end(int& fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t got; fd >= 0 && (got = ::read(fd, buffer, sizeof buffer)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  close_fd(fd);
  return text;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const Options& options) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  std::vector<int> child_ends;
  input_ = set_stream(actions, options.input, STDIN_FILENO, child_ends);
  output_ = set_stream(actions, options.output, STDOUT_FILENO, child_ends);
  errors_ = set_stream(actions, options.errors, STDERR_FILENO, child_ends);
  if (!options.terminal.empty()) {
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
      posix_spawn_file_actions_addopen(&actions, fd, options.terminal.c_str(), O_RDWR, 0);
    }
  }
  if (!options.folder.empty())
    posix_spawn_file_actions_addchdir_np(&actions, options.folder.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (options.new_session) posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  std::vector<std::string> words = argv;
  std::vector<std::string> environment = environment_with(options.environment);
  const int failed = posix_spawnp(&pid_, words[0].c_str(), &actions, &attributes,
                                  pointers_to(words).data(), pointers_to(environment).data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  for (int fd : child_ends) ::close(fd);
  if (failed != 0) {
    pid_ = -1;
    close_fd(input_);
    close_fd(output_);
    close_fd(errors_);
    throw std::runtime_error("cannot start " + argv[0]);
  }
}

ChildProcess::~ChildProcess() {
  close_fd(input_);
  close_fd(output_);
  close_fd(errors_);
  if (pid_ > 0 && !status_) wait();
}

void ChildProcess::close_input() { close_fd(input_); }

void ChildProcess::close_output() { close_fd(output_); }

std::string ChildProcess::read_output() { return read_to_end(output_); }

std::string ChildProcess::read_errors() { return read_to_end(errors_); }

void ChildProcess::signal(int number) const {
  if (!status_) ::kill(pid_, number);
}

int ChildProcess::wait() {
  if (!status_) {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    status_ = status;
  }
  return *status_;
}

std::optional<int> ChildProcess::wait_for(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!status_) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      status_ = status;
    } else if (std::chrono::steady_clock::now() > deadline) {
      return std::nullopt;
    } else {
      std::this_thread::sleep_for(POLL_INTERVAL);
    }
  }
  return status_;
}

int shell_status(int wait_status) {
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
}

}  // namespace kveltar

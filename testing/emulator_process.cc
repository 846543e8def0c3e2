// The printer emulator run as a child process for tests: its device, its bytes, its end.
#include "testing/emulator_process.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kveltar {
namespace {

using namespace std::chrono_literals;

// The longest wait for the emulator's first line, and for its exit.
constexpr auto FIRST_LINE_WAIT = 10s;
constexpr auto EXIT_WAIT = 10s;

// The first line a child prints (without its line feed), up to its close;
// nothing when the wait passes first.
std::optional<std::string> first_line_within(int fd, std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  std::string line;
  for (char c = 0;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd ready{fd, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) == 0)
      return std::nullopt;
    if (::read(fd, &c, 1) != 1 || c == '\n') return line;
    line.push_back(c);
  }
}

std::vector<std::string> command_line(const std::string& binary, std::vector<std::string> options,
                                      const std::filesystem::path& output) {
  options.insert(options.begin(), binary);
  options.push_back(output.string());
  return options;
}

// A session of its own: no controlling terminal, so its horn rings no one's terminal.
ChildProcess::Options in_own_session() {
  ChildProcess::Options options;
  options.new_session = true;
  return options;
}

}  // namespace

EmulatorProcess::EmulatorProcess(const std::string& binary, std::vector<std::string> options,
                                 std::filesystem::path output)
    : output_(std::move(output)),
      child_(command_line(binary, std::move(options), output_), in_own_session()) {
  const std::optional<std::string> first_line = first_line_within(child_.output(), FIRST_LINE_WAIT);
  child_.close_output();
  if (!first_line) {
    child_.signal(SIGKILL);
    throw std::runtime_error("the emulator printed no device line within 10 s");
  }
  device_ = *first_line;
}

EmulatorProcess::~EmulatorProcess() { finish(true); }

std::string EmulatorProcess::recorded() const {
  std::ifstream file(output_, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

int EmulatorProcess::finish(bool terminate) {
  if (finished_) return -1;
  finished_ = true;
  if (terminate) child_.signal(SIGTERM);
  std::optional<int> status = child_.wait_for(EXIT_WAIT);
  if (!status) {
    std::fprintf(stderr, "the emulator did not exit within 10 s%s: killed\n",
                 terminate ? " of its SIGTERM" : " by itself");
    child_.signal(SIGKILL);
    status = child_.wait();
  }
  return WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}

std::optional<int> EmulatorProcess::exit_within(std::chrono::milliseconds timeout) {
  if (finished_) return std::nullopt;
  const std::optional<int> status = child_.wait_for(timeout);
  if (!status) return std::nullopt;
  finished_ = true;
  return WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}

}  // namespace kveltar

// The printer emulator run as a child process for tests: its device, its bytes, its end.
#include "testing/emulator_process.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kveltar {
namespace {

std::vector<std::string> command_line(const std::string& binary, std::vector<std::string> options,
                                      const std::filesystem::path& output) {
  options.insert(options.begin(), binary);
  options.push_back(output.string());
  return options;
}

// How long the tool may take to name its device.
constexpr std::chrono::milliseconds DEVICE_LINE_TIMEOUT{10'000};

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
  if (!read_device_line()) {
    child_.signal(SIGKILL);
    throw std::runtime_error("the printer emulator named no device within " +
                             std::to_string(DEVICE_LINE_TIMEOUT.count()) + " ms");
  }
  child_.close_output();
}

bool EmulatorProcess::read_device_line() {
  const auto deadline = std::chrono::steady_clock::now() + DEVICE_LINE_TIMEOUT;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd readable{child_.output(), POLLIN, 0};
    const int ready = ::poll(&readable, 1, static_cast<int>(left.count()));
    if (ready == 0) return false;
    if (ready < 0) continue;  // a signal came
    char c = 0;
    if (::read(child_.output(), &c, 1) != 1 || c == '\n') return true;
    device_.push_back(c);
  }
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
  const int status = child_.wait();
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::optional<int> EmulatorProcess::exit_within(std::chrono::milliseconds timeout) {
  if (finished_) return std::nullopt;
  const std::optional<int> status = child_.wait_for(timeout);
  if (!status) return std::nullopt;
  finished_ = true;
  return WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}

}  // namespace kveltar

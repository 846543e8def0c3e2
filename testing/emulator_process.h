// The printer emulator run as a child process, for the unit tests, the
// end-to-end tests and the benchmarks: it records what the program prints.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "testing/child_process.h"

namespace kveltar {

class EmulatorProcess {
 public:
  // Starts the tool at binary with its options and the output file, and
  // reads the device path from its first line (empty when it gave none, as
  // after a bad command line). Throws std::runtime_error when it cannot start
  // or prints no first line within 10 s (it is killed then).
  EmulatorProcess(const std::string& binary, std::vector<std::string> options,
                  std::filesystem::path output);
  // Ends the tool (SIGTERM) if it still runs.
  ~EmulatorProcess();
  EmulatorProcess(const EmulatorProcess&) = delete;
  EmulatorProcess& operator=(const EmulatorProcess&) = delete;

  // The device path to put in LPT1.
  const std::string& device() const { return device_; }
  // Every byte recorded so far.
  std::string recorded() const;
  // Waits for the tool to exit, after a SIGTERM when asked; its exit status
  // (-1 when it did not exit by itself). After 10 s it is killed, says so
  // on stderr, and -1 is given.
  int finish(bool terminate);
  // Waits up to the time-out for the tool to exit by itself; its exit status
  // (-1 when a signal ended it), or nothing while it still runs.
  std::optional<int> exit_within(std::chrono::milliseconds timeout);
  pid_t pid() const { return child_.pid(); }

 private:
  std::filesystem::path output_;
  ChildProcess child_;
  std::string device_;
  bool finished_ = false;
};

}  // namespace kveltar

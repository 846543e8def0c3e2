// A child process of the tests, started with posix_spawn: each standard
// stream from /dev/null, a pipe of the test's or the test's own; in a
// session of its own, in a folder, with environment variables set, when asked.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kveltar {

class ChildProcess {
 public:
  enum class Stream { DEV_NULL, PIPE, INHERITED };
  struct Options {
    Stream input = Stream::DEV_NULL;
    Stream output = Stream::PIPE;
    Stream errors = Stream::INHERITED;
    // A session of its own: no controlling terminal (as setsid).
    bool new_session = false;
    // A terminal opened as all three standard streams (over the streams
    // above); with new_session it becomes the controlling terminal.
    std::filesystem::path terminal;
    // Where it starts; empty for the test's own folder.
    std::filesystem::path folder;
    // Variables set over the test's own environment.
    std::map<std::string, std::string> environment;
  };

  // Starts argv[0] (searched in PATH when it has no slash). Throws
  // std::runtime_error when it cannot start.
  ChildProcess(const std::vector<std::string>& argv, const Options& options);
  explicit ChildProcess(const std::vector<std::string>& argv) : ChildProcess(argv, Options{}) {}
  // Closes the pipes and waits for the child, unless that was done.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  // The test's ends of the pipes (-1 where the stream is no pipe, or closed).
  int input() const { return input_; }
  int output() const { return output_; }
  // Closes the input pipe (the child reads its end) or the output pipe.
  void close_input();
  void close_output();
  // Reads the output (or errors) pipe to its end and closes it.
  std::string read_output();
  std::string read_errors();
  // Sends a signal, unless the child has been waited for.
  void signal(int number) const;
  // Waits for the child's end; its status as waitpid gives it.
  int wait();
  // Waits up to the time-out; the status, or nothing while it still runs.
  std::optional<int> wait_for(std::chrono::milliseconds timeout);

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
  int input_ = -1;
  int output_ = -1;
  int errors_ = -1;
};

// The status of a child that was waited for as a shell gives it: the exit
// status, or 128 + the signal that killed it.
int shell_status(int wait_status);

}  // namespace kveltar

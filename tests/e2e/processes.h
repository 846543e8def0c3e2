// Scratch folders and processes for the end-to-end tests: a folder of one's
// own, a command's output, the program run without a terminal.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace e2e {

using namespace std::chrono_literals;

// How often a wait for a condition looks again.
inline constexpr auto POLL_INTERVAL = 20ms;

// Runs a program and returns its standard output; fails the test on a non-zero exit.
std::string run_command(const std::vector<std::string>& argv);

// The whole of a file's bytes (none when it cannot be read).
std::string read_file(const std::filesystem::path& path);

// Waits for a program's exit status, which the shell that ran it writes to
// the file when it ends; the status, or -1 on time-out.
int wait_for_status_file(const std::filesystem::path& file, std::chrono::milliseconds timeout);

// Removes what an earlier run in the folder left of its end (its exit status,
// whole or being written, and the terminal's modes after it), so that a wait
// for the next run's end sees only that run's files. Called before a start.
void forget_run_end(const std::filesystem::path& dir);

// The environment in which the tests run the program, whatever the tests
// were started in: a UTF-8 locale (C.UTF-8), as the program needs; a test's
// own variables are set over it.
std::map<std::string, std::string> with_utf8_locale(const std::map<std::string, std::string>& env);

// Single-quotes a word for sh.
std::string shell_quote(const std::string& word);

// A scratch folder for one test, removed at the end.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  // Writes a file of the given bytes.
  void write(const std::string& name, const std::string& bytes) const;
  // Copies the shipped sample test texts here.
  void copy_sample_texts() const;
  std::string read(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

// The shell line that runs the built program in the scratch folder with the
// environment (with_utf8_locale) and the redirections, in a terminal's pane:
// no core files; the
// terminal's modes before and after in modes.before and modes.after; the exit
// status in status, written whole (by a rename) once the program has ended;
// then the pane stays open, so that its last screen can be read. With a
// folder given the program runs there instead (its state stays in dir).
// A launcher (a command and its options, shell words) runs the program
// under it: "setpriv ..." to take a right away from it.
std::string program_start_script(const ScratchDir& dir,
                                 const std::map<std::string, std::string>& env,
                                 const std::string& redirections = "",
                                 const std::filesystem::path& folder = {},
                                 const std::string& launcher = "");

// How a program run without a terminal ended.
struct DetachedRun {
  int status = -1;  // exit status; 128 + signal when killed; -1 on time-out
  std::string output;
  std::string errors;
};

// Runs kveltar in a new session without a controlling terminal (as setsid
// does), standard input from /dev/null, with the environment extended by
// with_utf8_locale(env); its standard output and error are kept. Killed
// after the time-out.
DetachedRun run_detached(const std::filesystem::path& dir,
                         const std::map<std::string, std::string>& env,
                         std::chrono::milliseconds timeout = 10s);

}  // namespace e2e

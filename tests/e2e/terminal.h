// The terminal of the end-to-end tests: one tmux server with one 80x25 pane
// running the program. Tests type keys, read the screen text and colours
// and the exit status, and wait for conditions with time-outs instead of
// fixed sleeps.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "testing/child_process.h"
#include "tests/e2e/processes.h"

namespace e2e {

// The PC colours of one screen cell, read back from the terminal.
struct CellColors {
  int foreground = 7;  // 0..15
  int background = 0;  // 0..7
  bool blink = false;
  bool operator==(const CellColors&) const = default;
};

// What the pane shows at one moment.
struct Snapshot {
  std::vector<std::string> rows;                // 25 rows of UTF-8 text, trailing spaces kept
  std::vector<std::vector<CellColors>> colors;  // 25 x 80
  int cursor_row = 0;                           // 1-based
  int cursor_column = 0;
  bool cursor_visible = false;
  bool alternate_screen = false;

  // Row text without trailing spaces.
  std::string row(int row) const;
  CellColors color(int row, int column) const { return colors[row - 1][column - 1]; }
  // The whole screen as text, for failure messages.
  std::string dump() const;
};

// A tmux client in control mode kept open on a terminal's server: keys
// pressed through it reach the pane in some 0.2 ms, without starting a tmux
// client for each (some 4 ms, more on a busy machine).
// It takes none of the panes' output.
class KeyLine {
 public:
  explicit KeyLine(const std::string& socket);
  // Closes its input: the client detaches and ends.
  ~KeyLine();
  KeyLine(const KeyLine&) = delete;
  KeyLine& operator=(const KeyLine&) = delete;
  // Presses a named key in the program's pane.
  void press(const std::string& key);

 private:
  kveltar::ChildProcess client_;
};

// One tmux server with one 80x25 pane running the program.
class Terminal {
 public:
  // Keys typed at an attached client's terminal wait for the escape time
  // (tmux's default 500 ms) to be joined with the key after an Esc; keys
  // sent by send-keys never wait. ZERO keeps attached clients from waiting.
  enum class EscapeTime { ZERO, DEFAULT };
  explicit Terminal(EscapeTime escape_time = EscapeTime::ZERO);
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Starts kveltar in dir with the given environment. Its exit status and
  // the terminal modes before and after are recorded in dir, an earlier
  // run's end there removed first; a launcher runs it (program_start_script).
  void start_program(const ScratchDir& dir, const std::map<std::string, std::string>& env,
                     const std::string& redirections = "", const std::string& launcher = "");
  // The same with the program run in another folder (an installed one).
  void start_program_in(const std::filesystem::path& folder, const ScratchDir& dir,
                        const std::map<std::string, std::string>& env);
  // Starts an interactive bash with job control in dir, with the given
  // environment and the prompt "$ ", for a test to type its commands in;
  // a command's exit status written to dir/status is seen by wait_for_exit.
  void start_shell(const ScratchDir& dir, const std::map<std::string, std::string>& env);
  // Starts any shell command line in the pane (the program's start uses it).
  void start_command(const std::string& script);
  // Types literal text.
  void type(const std::string& text);
  // Presses named keys: "Enter", "Escape", "Home", "End", "IC", "DC", "C-c", "F1", "BSpace", ...
  void press(const std::vector<std::string>& keys);
  // Resizes the window.
  void resize(int columns, int rows);
  // Sends a signal to the program.
  void signal_program(int signal_number);

  Snapshot snapshot() const;
  // Waits until the predicate holds for a snapshot; the last snapshot either way.
  bool wait_until(const std::function<bool(const Snapshot&)>& ready, Snapshot* last = nullptr,
                  std::chrono::milliseconds timeout = 10s) const;
  // Waits until some row contains the text.
  bool wait_for_text(const std::string& text, std::chrono::milliseconds timeout = 10s) const;
  // Waits for the program to end; its exit status, or -1 on time-out.
  int wait_for_exit(std::chrono::milliseconds timeout = 10s) const;
  // Answers the exit prompt ("Hit any key to return to system"): presses a
  // key until the program ends, since keys pressed before the prompt has
  // emptied the keyboard buffer do not count. Returns the exit status.
  int answer_exit_prompt(std::chrono::milliseconds timeout = 10s);
  // The terminal modes (stty -g) before the start and after the end.
  std::string modes_before() const;
  std::string modes_after() const;
  // After the program has ended: the colours the terminal now writes with,
  // seen on a character typed for the terminal's own echo.
  CellColors pen_after_exit();
  // The pane's title, which an OSC sequence reaching the terminal would change.
  std::string title() const;
  // True when the program rang the terminal's bell since the last call.
  bool take_bell();
  // From now on every byte the pane's program sends goes to the file too.
  void record_output(const std::filesystem::path& file);
  // A quick way to press keys, for a test that times the program's answer.
  std::unique_ptr<KeyLine> key_line() const { return std::make_unique<KeyLine>(socket_); }
  // The tmux server's socket name (tmux -L), for a client to attach.
  const std::string& socket() const { return socket_; }

 private:
  std::string tmux(std::vector<std::string> args) const;
  // The session's options: the escape time, no status line.
  void configure_session() const;

  EscapeTime escape_time_;
  std::string socket_;
  std::filesystem::path state_dir_;
};

// Checks that the ended program gave the terminal back: the modes as before
// the start, the cursor shown, no alternate screen, the screen from the
// cursor on erased on a normal background, the colours reset.
void expect_terminal_given_back(Terminal& terminal);

}  // namespace e2e

// End-to-end harness: the built program in a real terminal (tmux at 80x25)
// with the test printer as its printer. Tests type keys, read the screen
// text and colours, the printer's bytes and the exit status, and wait for
// conditions with time-outs instead of fixed sleeps.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/program_end.h"
#include "testing/test_printer_process.h"

namespace e2e {

using namespace std::chrono_literals;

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

// Runs a program and returns its standard output; fails the test on a non-zero exit.
std::string run_command(const std::vector<std::string>& argv);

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

// The test printer: a pseudo-terminal that records what it receives.
class TestPrinter {
 public:
  // extra_options are passed to the test printer (rate, stall, hang-up).
  explicit TestPrinter(const ScratchDir& dir, std::vector<std::string> extra_options = {});
  TestPrinter(const TestPrinter&) = delete;
  TestPrinter& operator=(const TestPrinter&) = delete;
  // The device path to put in LPT1.
  const std::string& device() const { return process_.device(); }
  // Every byte received so far.
  std::string bytes() const;
  // Waits until at least count bytes have arrived, or the time-out.
  bool wait_for_bytes(std::size_t count, std::chrono::milliseconds timeout = 10s) const;

 private:
  kveltar::TestPrinterProcess process_;
};

// A network printer's raw socket on 127.0.0.1 that takes a number of bytes
// and then closes the connection, as a printer that goes away would.
class TcpPrinter {
 public:
  explicit TcpPrinter(std::size_t take_bytes);
  ~TcpPrinter();
  TcpPrinter(const TcpPrinter&) = delete;
  TcpPrinter& operator=(const TcpPrinter&) = delete;
  // The value to put in LPT1: "tcp://127.0.0.1:PORT".
  const std::string& address() const { return address_; }
  // The bytes taken, once the connection is closed (or no one connected in time).
  std::string bytes();

 private:
  // Accepts one connection, takes the bytes and closes it.
  void serve(std::size_t take_bytes);

  int listener_ = -1;
  std::string address_;
  std::string taken_;
  std::thread server_;
};

// How a program run without a terminal ended.
struct DetachedRun {
  int status = -1;  // exit status; 128 + signal when killed; -1 on time-out
  std::string output;
  std::string errors;
};

// Runs kveltar in a new session without a controlling terminal (as setsid
// does), standard input from /dev/null, with the environment extended by
// env; its standard output and error are kept. Killed after the time-out.
DetachedRun run_detached(const std::filesystem::path& dir,
                         const std::map<std::string, std::string>& env,
                         std::chrono::milliseconds timeout = 10s);

// One tmux server with one 80x25 pane running the program.
class Terminal {
 public:
  Terminal();
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Starts kveltar in dir with the given environment. Its exit status and
  // the terminal modes before and after are recorded in dir.
  void start_program(const ScratchDir& dir, const std::map<std::string, std::string>& env,
                     const std::string& redirections = "");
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

 private:
  std::string tmux(std::vector<std::string> args) const;

  std::string socket_;
  std::filesystem::path state_dir_;
};

}  // namespace e2e

namespace e2e {

// The environment that makes the program's real-time clock start at
// 12:00:00 local time and advance by step_seconds at every reading (the date
// at start-up is the first reading), so that a run's figures are exact.
std::map<std::string, std::string> stepping_clock(const std::string& step_seconds);

// The environment that holds the program's real-time clock still.
std::map<std::string, std::string> frozen_clock();

// Checks that the ended program gave the terminal back: the modes as before
// the start, the cursor shown, no alternate screen, the colours reset.
void expect_terminal_given_back(Terminal& terminal);

}  // namespace e2e

namespace e2e {

inline constexpr char EXIT_PROMPT[] = "Hit any key to return to system";
inline constexpr char START_PROMPT_END[] = "] key to begin test . . .";
using kveltar::EXIT_BREAK;
using kveltar::EXIT_FATAL;
using kveltar::EXIT_NO_TERMINAL;
using kveltar::EXIT_NORMAL;

// A test text of 250 lines of 100 characters. Printed ten times for a laser
// printer it is far more than the kernel buffers on the test printer's line
// (some 64 KiB), so a printer that stops or hangs up is met while printing.
std::string long_test_text();

// The message row of the fatal path:
// "Device fault in module KVELTAR  at address 4000:0002".
std::string fatal_message_row(const std::string& message, const std::string& location);

// The rows of a failure that happens with the cursor at the start of an
// empty row: that row, the message row, an empty row and the exit prompt.
std::vector<std::string> failure_rows(const std::string& message, const std::string& location);

// Single-quotes a word for sh.
std::string shell_quote(const std::string& word);

// The dialogue's steps, on any terminal that shows the program:
// types an answer with Enter and waits for the next prompt;
void answer(Terminal& terminal, const std::string& text, const std::string& next_prompt);
// from the menu to the capture screen;
void reach_capture(Terminal& terminal, const std::string& laser);
// from the menu to the start prompt, with no special feature.
void reach_start_prompt(Terminal& terminal, const std::string& laser);

// A test of one program run: a scratch folder with the test text as
// KVELTARN.ASC, the terminal, and the dialogue's steps up to a screen.
class ProgramTest : public ::testing::Test {
 protected:
  // Starts the program with the test text, LPT1, any further environment and
  // shell redirections of its standard streams.
  void start(const std::string& lpt1, std::map<std::string, std::string> env = {},
             const std::string& test_text = long_test_text(), const std::string& redirections = "");
  // Types an answer with Enter and waits for the next prompt.
  void answer(const std::string& text, const std::string& next_prompt);
  // From the menu to the capture screen.
  void reach_capture(const std::string& laser = "n");
  // From the menu to the start prompt, with no special feature.
  void reach_start_prompt(const std::string& laser = "n");
  // The end that every failure shares: the rows from first_row on as
  // expected (the exit prompt last, the cursor behind it), a key typed
  // before the prompt not taken as its answer, the exit status, the
  // terminal given back.
  void expect_end(int first_row, const std::vector<std::string>& rows, int status,
                  std::chrono::milliseconds timeout = 10s);

  ScratchDir dir_;
  Terminal terminal_;
};

}  // namespace e2e

// End-to-end harness: the built program in a real terminal (tmux at 80x25)
// with the test printer as its printer. Tests type keys, read the screen
// text and colours, the printer's bytes and the exit status, and wait for
// conditions with time-outs instead of fixed sleeps.
#pragma once

#include <termios.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/program_end.h"
#include "testing/emulator_process.h"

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
class EmulatedPrinter {
 public:
  // extra_options are passed to the test printer (rate, stall, hang-up).
  explicit EmulatedPrinter(const ScratchDir& dir, std::vector<std::string> extra_options = {});
  EmulatedPrinter(const EmulatedPrinter&) = delete;
  EmulatedPrinter& operator=(const EmulatedPrinter&) = delete;
  // The device path to put in LPT1.
  const std::string& device() const { return process_.device(); }
  // Every byte received so far.
  std::string bytes() const;
  // Waits until at least count bytes have arrived, or the time-out.
  bool wait_for_bytes(std::size_t count, std::chrono::milliseconds timeout = 10s) const;
  // The line's modes as a writer opening it finds them (read through its own
  // descriptor, so only while no one holds the line raw for a reason).
  termios line_modes() const;
  // Switches the test printer off (SIGTERM) and waits until it has written
  // its paper; its exit status.
  int switch_off() { return process_.finish(true); }

 private:
  kveltar::EmulatorProcess process_;
};

// A network printer's raw socket on 127.0.0.1 that takes a number of bytes
// and then closes the connection, as a printer that goes away would, or
// holds it open reading nothing more, as a printer that is stuck would.
class TcpPrinter {
 public:
  enum class Then { CLOSE, HOLD };
  explicit TcpPrinter(std::size_t take_bytes, Then then = Then::CLOSE);
  ~TcpPrinter();
  TcpPrinter(const TcpPrinter&) = delete;
  TcpPrinter& operator=(const TcpPrinter&) = delete;
  // The value to put in LPT1: "tcp://127.0.0.1:PORT".
  const std::string& address() const { return address_; }
  // The bytes taken, once the connection is closed (or no one connected in
  // time); a held connection is closed now.
  std::string bytes();

 private:
  // Accepts one connection, takes the bytes, holds the connection when asked
  // until bytes() or the end, and closes it.
  void serve(std::size_t take_bytes, Then then);

  int listener_ = -1;
  int release_[2] = {-1, -1};  // a byte or the close of the write end ends a hold
  std::string address_;
  std::string taken_;
  std::thread server_;
};

// Where a test hears an emulated printer's horn: the read end of a FIFO in
// the scratch folder, which the test printer is given as its horn file
// (--horn-file), or of a pipe that a printer in this process writes to.
// Each horn is one line: "HH:MM:SS.uuuuuu horn: the bell printed S s after
// the first byte".
class HornListener {
 public:
  // A FIFO named "horn" in the folder, opened for reading (so that the test
  // printer's open for writing does not wait).
  explicit HornListener(const ScratchDir& dir);
  // A pipe; write_end() is for the printer.
  HornListener();
  ~HornListener();
  HornListener(const HornListener&) = delete;
  HornListener& operator=(const HornListener&) = delete;
  // The test printer options that make it sound its horn here.
  std::vector<std::string> emulator_options() const;
  int write_end() const { return write_end_; }
  // Waits up to the time-out for the next horn; the seconds after the first
  // byte that the line gives, or nothing.
  std::optional<double> wait(std::chrono::milliseconds timeout);
  // The last horn line wait() took, whole.
  const std::string& last_line() const { return last_line_; }

 private:
  std::filesystem::path fifo_;
  int read_end_ = -1;
  int write_end_ = -1;
  std::string pending_;
  std::string last_line_;
};

// The seconds after the first byte that a horn line gives, or nothing when
// the line is no horn line.
std::optional<double> horn_seconds(const std::string& line);

// Reads fd at a rate with an input memory, as the test printer does on its
// pseudo-terminal, and sounds the horn on horn_fd when it prints a bell,
// until fd's writer has closed and everything is printed, or ending is set.
void read_at_pace(int fd, double rate, std::uint64_t buffer, int horn_fd, const std::atomic<bool>& ending);

// A network printer's raw socket on 127.0.0.1 that reads at a rate with an
// input memory (read_at_pace) and sounds its horn into the listener when it
// prints a bell. Serves one connection.
class PacedSocketPrinter {
 public:
  PacedSocketPrinter(double rate, std::uint64_t buffer, const HornListener& horn);
  ~PacedSocketPrinter();
  PacedSocketPrinter(const PacedSocketPrinter&) = delete;
  PacedSocketPrinter& operator=(const PacedSocketPrinter&) = delete;
  // The value to put in LPT1: "tcp://127.0.0.1:PORT".
  const std::string& address() const { return address_; }

 private:
  // Accepts one connection and reads it at the pace until it is closed or
  // the printer is destroyed.
  void serve(double rate, std::uint64_t buffer, int horn);

  int listener_ = -1;
  std::string address_;
  std::atomic<bool> ending_{false};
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

// A tmux client in control mode kept open on a terminal's server: keys
// pressed through it reach the pane in some 0.2 ms, without starting a tmux
// client for each (some 4 ms, more on a busy machine).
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
  pid_t pid_ = -1;
  int input_ = -1;
};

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

 private:
  std::string tmux(std::vector<std::string> args) const;
  // The session's options: keys passed on at once, no status line.
  void configure_session() const;

  std::string socket_;
  std::filesystem::path state_dir_;
};

// The automated operator: presses the stop key (Space) in the terminal as
// soon as the printer sounds its horn, from a thread of its own, so that the
// clock stops when the printer has printed the bell, as a watchful person
// would stop it.
class Operator {
 public:
  Operator(Terminal& terminal, HornListener& horn, std::chrono::milliseconds timeout = 120s);
  ~Operator();
  Operator(const Operator&) = delete;
  Operator& operator=(const Operator&) = delete;
  // Waits until the key has been pressed; the printer's seconds from its
  // first byte to the horn, or nothing when no horn came in time.
  std::optional<double> printer_seconds();

 private:
  std::unique_ptr<KeyLine> keys_;
  std::optional<double> heard_;
  std::thread thread_;
};

}  // namespace e2e

namespace e2e {

// Checks that the ended program gave the terminal back: the modes as before
// the start, the cursor shown, no alternate screen, the screen from the
// cursor on erased on a normal background, the colours reset.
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

// The shipped normal-width letter (KVELTARN.ASC) as it is on disk.
std::string normal_letter();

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

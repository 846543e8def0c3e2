// The end-to-end tests' terminal: a tmux pane, its snapshots and its keys.
#include "tests/e2e/terminal.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "console/colors.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// The PC colour number (0..7) of an ANSI colour 0..7: the console's mapping read backwards.
int pc_of_ansi(int ansi) {
  for (int pc = 0; pc < 8; ++pc) {
    if (kveltar::ANSI_OF_PC[pc] == ansi) return pc;
  }
  return kveltar::WHITE;
}

// Splits a UTF-8 string into its characters.
std::vector<std::string> utf8_characters(const std::string& text) {
  std::vector<std::string> characters;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    characters.push_back(text.substr(i, length));
    i += length;
  }
  return characters;
}

// Applies one SGR parameter list to the colours in effect.
void apply_sgr(const std::string& parameters, CellColors& colors) {
  std::vector<int> values;
  std::stringstream list(parameters);
  std::string value;
  while (std::getline(list, value, ';')) values.push_back(value.empty() ? 0 : std::stoi(value));
  if (values.empty()) values.push_back(0);
  for (std::size_t i = 0; i < values.size(); ++i) {
    const int v = values[i];
    if (v == 0)
      colors = CellColors{};
    else if (v == 5)
      colors.blink = true;
    else if (v == 25)
      colors.blink = false;
    else if (v >= 30 && v <= 37)
      colors.foreground = pc_of_ansi(v - 30);
    else if (v == 39)
      colors.foreground = 7;
    else if (v >= 40 && v <= 47)
      colors.background = pc_of_ansi(v - 40);
    else if (v == 49)
      colors.background = 0;
    else if (v >= 90 && v <= 97)
      colors.foreground = pc_of_ansi(v - 90) + 8;
    else if ((v == 38 || v == 48) && i + 2 < values.size() && values[i + 1] == 5) {
      const int n = values[i + 2];
      const int pc = n < 8 ? pc_of_ansi(n) : n < 16 ? pc_of_ansi(n - 8) + 8 : 7;
      if (v == 38)
        colors.foreground = pc;
      else
        colors.background = pc % 8;
      i += 2;
    }
  }
}

// The colours of every cell of one row of `capture-pane -e` output.
std::vector<CellColors> parse_colored_row(const std::string& line, CellColors& colors) {
  std::vector<CellColors> cells;
  for (std::size_t i = 0; i < line.size();) {
    if (line[i] == '\033' && i + 1 < line.size() && line[i + 1] == '[') {
      const std::size_t end =
          line.find_first_of("@ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", i + 2);
      if (end == std::string::npos) break;
      if (line[end] == 'm') apply_sgr(line.substr(i + 2, end - i - 2), colors);
      i = end + 1;
      continue;
    }
    // One cell for each character: UTF-8 continuation bytes add none.
    if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) cells.push_back(colors);
    ++i;
  }
  return cells;
}

std::atomic<int> session_counter{0};

}  // namespace

std::string Snapshot::row(int row) const {
  std::string text = rows[row - 1];
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string Snapshot::dump() const {
  std::string text;
  for (std::size_t i = 0; i < rows.size(); ++i)
    text += std::to_string(i + 1) + "|" + rows[i] + "|\n";
  return text;
}

Terminal::Terminal(EscapeTime escape_time)
    : escape_time_(escape_time),
      socket_("kveltar-e2e-" + std::to_string(getpid()) + "-" + std::to_string(session_counter++)) {
}

// A killed tmux server leaves its socket behind, in the directory tmux -L names.
Terminal::~Terminal() {
  kveltar::ChildProcess({"tmux", "-L", socket_, "kill-server"}).read_output();
  const char* tmux_dir = std::getenv("TMUX_TMPDIR");
  std::error_code ignored;
  fs::remove(fs::path(tmux_dir != nullptr && *tmux_dir != '\0' ? tmux_dir : "/tmp") /
                 ("tmux-" + std::to_string(getuid())) / socket_,
             ignored);
}

std::string Terminal::tmux(std::vector<std::string> args) const {
  args.insert(args.begin(), {"tmux", "-L", socket_, "-f", "/dev/null"});
  return run_command(args);
}

void Terminal::start_program(const ScratchDir& dir, const std::map<std::string, std::string>& env,
                             const std::string& redirections, const std::string& launcher) {
  state_dir_ = dir.path();
  forget_run_end(state_dir_);
  start_command(program_start_script(dir, env, redirections, {}, launcher));
}

void Terminal::start_program_in(const fs::path& folder, const ScratchDir& dir,
                                const std::map<std::string, std::string>& env) {
  state_dir_ = dir.path();
  forget_run_end(state_dir_);
  start_command(program_start_script(dir, env, "", folder));
}

void Terminal::start_command(const std::string& script) {
  std::vector<std::string> command = {"new-session", "-d", "-x",   "80", "-y",
                                      "25",          "-s", "main", "-e", "TERM=tmux-256color"};
  for (const auto& [name, value] : with_utf8_locale({}))
    command.insert(command.end(), {"-e", name + "=" + value});
  command.insert(command.end(), {"sh", "-c", script});
  tmux(command);
  configure_session();
}

void Terminal::start_shell(const ScratchDir& dir, const std::map<std::string, std::string>& env) {
  state_dir_ = dir.path();
  forget_run_end(state_dir_);
  std::vector<std::string> command = {"new-session", "-d",
                                      "-x",          "80",
                                      "-y",          "25",
                                      "-s",          "main",
                                      "-c",          dir.path().string(),
                                      "-e",          "TERM=tmux-256color",
                                      "-e",          "PS1=$ "};
  for (const auto& [name, value] : with_utf8_locale(env))
    command.insert(command.end(), {"-e", name + "=" + value});
  command.insert(command.end(), {"bash", "--norc", "--noprofile", "-i"});
  tmux(command);
  configure_session();
}

void Terminal::configure_session() const {
  if (escape_time_ == EscapeTime::ZERO) tmux({"set-option", "-g", "escape-time", "0"});
  tmux({"set-option", "-g", "status", "off"});
}

void Terminal::type(const std::string& text) { tmux({"send-keys", "-t", "main", "-l", text}); }

void Terminal::press(const std::vector<std::string>& keys) {
  for (const std::string& key : keys) tmux({"send-keys", "-t", "main", key});
}

void Terminal::resize(int columns, int rows) {
  tmux({"resize-window", "-t", "main", "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

void Terminal::signal_program(int signal_number) {
  const std::string shell_pid = tmux({"display-message", "-p", "-t", "main", "#{pane_pid}"});
  const std::string program_pid =
      run_command({"pgrep", "-P", shell_pid.substr(0, shell_pid.find('\n'))});
  kill(std::stoi(program_pid), signal_number);
}

Snapshot Terminal::snapshot() const {
  Snapshot shot;
  std::stringstream text(tmux({"capture-pane", "-p", "-N", "-t", "main"}));
  std::string line;
  while (std::getline(text, line) && shot.rows.size() < 25) shot.rows.push_back(line);
  shot.rows.resize(25);
  for (std::string& row : shot.rows) {
    const std::size_t cells = utf8_characters(row).size();
    if (cells < 80) row += std::string(80 - cells, ' ');
  }
  std::stringstream colored(tmux({"capture-pane", "-p", "-N", "-e", "-t", "main"}));
  CellColors colors;
  while (std::getline(colored, line) && shot.colors.size() < 25) {
    std::vector<CellColors> cells = parse_colored_row(line, colors);
    cells.resize(80, CellColors{});
    shot.colors.push_back(cells);
  }
  shot.colors.resize(25, std::vector<CellColors>(80));
  std::stringstream cursor(tmux({"display-message", "-p", "-t", "main",
                                 "#{cursor_x} #{cursor_y} #{cursor_flag} #{alternate_on}"}));
  int x = 0, y = 0, visible = 0, alternate = 0;
  cursor >> x >> y >> visible >> alternate;
  shot.cursor_column = x + 1;
  shot.cursor_row = y + 1;
  shot.cursor_visible = visible != 0;
  shot.alternate_screen = alternate != 0;
  return shot;
}

bool Terminal::wait_until(const std::function<bool(const Snapshot&)>& ready, Snapshot* last,
                          std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    Snapshot shot = snapshot();
    const bool done = ready(shot);
    if (last != nullptr) *last = shot;
    if (done) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(POLL_INTERVAL);
  }
}

bool Terminal::wait_for_text(const std::string& text, std::chrono::milliseconds timeout) const {
  return wait_until(
      [&](const Snapshot& shot) {
        for (const std::string& row : shot.rows) {
          if (row.find(text) != std::string::npos) return true;
        }
        return false;
      },
      nullptr, timeout);
}

int Terminal::wait_for_exit(std::chrono::milliseconds timeout) const {
  return wait_for_status_file(state_dir_ / "status", timeout);
}

int Terminal::answer_exit_prompt(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    press({"Space"});
    const int status = wait_for_exit(300ms);
    if (status != -1 || std::chrono::steady_clock::now() > deadline) return status;
  }
}

std::string Terminal::modes_before() const { return read_file(state_dir_ / "modes.before"); }

std::string Terminal::modes_after() const { return read_file(state_dir_ / "modes.after"); }

namespace {

// A control client's standard input is the pipe its commands come through.
kveltar::ChildProcess::Options control_client() {
  kveltar::ChildProcess::Options options;
  options.input = kveltar::ChildProcess::Stream::PIPE;
  options.output = kveltar::ChildProcess::Stream::DEV_NULL;
  return options;
}

}  // namespace

// The client takes no pane output (no-output): tmux 3.3a's server ends with
// "fatal: not enough data" when a control client leaves while output of a
// pane is still queued for it (the program drawing its report as the
// operator's key line closes), and every pane ends with it.
KeyLine::KeyLine(const std::string& socket)
    : client_({"tmux", "-L", socket, "-f", "/dev/null", "-C", "attach-session", "-f", "no-output",
               "-t", "main"},
              control_client()) {}

KeyLine::~KeyLine() {
  client_.close_input();
  client_.wait();
}

void KeyLine::press(const std::string& key) {
  const std::string command = "send-keys -t main " + key + "\n";
  EXPECT_EQ(write(client_.input(), command.data(), command.size()),
            static_cast<ssize_t>(command.size()));
}

CellColors Terminal::pen_after_exit() {
  const Snapshot before = snapshot();
  const int row = before.cursor_row;
  const int column = before.cursor_column;
  type("#");
  Snapshot echoed;
  const bool seen = wait_until(
      [&](const Snapshot& shot) { return utf8_characters(shot.rows[row - 1])[column - 1] == "#"; },
      &echoed);
  EXPECT_TRUE(seen) << "no echo at " << row << "," << column << "\n" << echoed.dump();
  return echoed.color(row, column);
}

std::string Terminal::title() const {
  return tmux({"display-message", "-p", "-t", "main", "#{pane_title}"});
}

bool Terminal::take_bell() {
  const std::string flag = tmux({"display-message", "-p", "-t", "main:0", "#{window_bell_flag}"});
  if (!flag.starts_with("1")) return false;
  // Making another window current and closing it clears the flag.
  tmux({"new-window", "-t", "main", "sleep 60"});
  tmux({"kill-window", "-t", "main:1"});
  return true;
}

void Terminal::record_output(const fs::path& file) {
  tmux({"pipe-pane", "-O", "-t", "main", "cat >> " + shell_quote(file.string())});
}

void expect_terminal_given_back(Terminal& terminal) {
  EXPECT_EQ(terminal.modes_after(), terminal.modes_before());
  const Snapshot shot = terminal.snapshot();
  EXPECT_TRUE(shot.cursor_visible) << shot.dump();
  EXPECT_FALSE(shot.alternate_screen);
  // From the cursor on the screen is blank on a normal background.
  for (int row = shot.cursor_row; row <= 25; ++row) {
    const std::vector<std::string> cells = utf8_characters(shot.rows[row - 1]);
    for (int column = row == shot.cursor_row ? shot.cursor_column : 1; column <= 80; ++column) {
      if (shot.color(row, column) == CellColors{} && cells[column - 1] == " ") continue;
      ADD_FAILURE() << "not given back clean at " << row << "," << column << "\n" << shot.dump();
      return;
    }
  }
  EXPECT_EQ(terminal.pen_after_exit(), CellColors{}) << "colours not reset";
}

}  // namespace e2e

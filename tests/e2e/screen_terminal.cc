// GNU screen as the terminal: the program in a screen window, on a keyboard of its own.
#include "tests/e2e/screen_terminal.h"

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::atomic<int> session_counter{0};

// Screen's settings: no start-up notice, UTF-8 windows, the bell passed on
// to the terminal; the key map time-out stays screen's own.
constexpr char SETTINGS[] = "startup_message off\ndefutf8 on\nvbell off\n";

}  // namespace

ScreenTerminal::ScreenTerminal()
    : session_("kveltar-e2e-screen-" + std::to_string(getpid()) + "-" +
               std::to_string(session_counter++)) {
  std::string pattern = (fs::temp_directory_path() / "kveltar-screen-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  home_ = pattern;
  fs::create_directory(sockets());
  fs::permissions(sockets(), fs::perms::owner_all);  // as screen wants it
  std::ofstream(home_ / "screenrc") << SETTINGS;
}

ScreenTerminal::~ScreenTerminal() {
  if (keyboard_) command({"quit"});
  keyboard_.reset();
  std::error_code ignored;
  fs::remove_all(home_, ignored);
}

void ScreenTerminal::start_program(const ScratchDir& dir,
                                   const std::map<std::string, std::string>& env) {
  state_dir_ = dir.path();
  forget_run_end(state_dir_);
  const std::string script = program_start_script(dir, env);
  keyboard_ = std::make_unique<Keyboard>(
      std::vector<std::string>{"screen", "-U", "-S", session_, "-c", (home_ / "screenrc").string(),
                               "sh", "-c", script},
      std::map<std::string, std::string>{{"SCREENDIR", sockets().string()},
                                         {"TERM", "xterm-256color"}});
  // The session takes commands once its socket is there.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!session_started() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(POLL_INTERVAL);
  }
  ASSERT_TRUE(session_started()) << "screen did not start";
}

fs::path ScreenTerminal::sockets() const { return home_ / "sockets"; }

bool ScreenTerminal::session_started() const {
  for (const fs::directory_entry& entry : fs::directory_iterator(sockets())) {
    if (entry.path().filename().string().ends_with("." + session_)) return true;
  }
  return false;
}

void ScreenTerminal::command(const std::vector<std::string>& words) const {
  std::vector<std::string> argv = {
      "env", "SCREENDIR=" + sockets().string(), "screen", "-S", session_, "-X"};
  argv.insert(argv.end(), words.begin(), words.end());
  run_command(argv);
}

std::vector<std::string> ScreenTerminal::rows() const {
  const fs::path copy = home_ / "window";
  std::error_code ignored;
  fs::remove(copy, ignored);
  command({"hardcopy", copy.string()});
  // Screen writes the copy after the command has returned.
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!fs::exists(copy) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(POLL_INTERVAL);
  }
  std::vector<std::string> rows;
  std::stringstream text(read_file(copy));
  std::string line;
  while (std::getline(text, line) && rows.size() < 25) {
    line.erase(line.find_last_not_of(' ') + 1);
    rows.push_back(line);
  }
  rows.resize(25);
  return rows;
}

bool ScreenTerminal::wait_until(const std::function<bool(const std::vector<std::string>&)>& ready,
                                std::vector<std::string>* last,
                                std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    std::vector<std::string> shown = rows();
    const bool done = ready(shown);
    if (last != nullptr) *last = shown;
    if (done) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(POLL_INTERVAL);
  }
}

bool ScreenTerminal::wait_for_text(const std::string& text,
                                   std::chrono::milliseconds timeout) const {
  return wait_until(
      [&](const std::vector<std::string>& shown) {
        for (const std::string& row : shown) {
          if (row.find(text) != std::string::npos) return true;
        }
        return false;
      },
      nullptr, timeout);
}

int ScreenTerminal::wait_for_exit(std::chrono::milliseconds timeout) const {
  return wait_for_status_file(state_dir_ / "status", timeout);
}

std::string dump(const std::vector<std::string>& rows) {
  std::string text;
  for (std::size_t index = 0; index < rows.size(); ++index) {
    text += std::to_string(index + 1) + "|" + rows[index] + "\n";
  }
  return text;
}

}  // namespace e2e

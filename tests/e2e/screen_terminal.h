// GNU screen as the terminal: the built program in a screen window of 80x25
// on a keyboard of its own, at screen's own settings (its key map time-out,
// maptimeout, at the default 300 ms). Tests type keys at the keyboard, read
// the window's text and hear its bells.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"
#include "tests/e2e/keyboard.h"

namespace e2e {

class ScreenTerminal {
 public:
  ScreenTerminal();
  // Ends the screen session.
  ~ScreenTerminal();
  ScreenTerminal(const ScreenTerminal&) = delete;
  ScreenTerminal& operator=(const ScreenTerminal&) = delete;

  // Starts kveltar in dir with the given environment; its exit status is
  // recorded in dir.
  void start_program(const ScratchDir& dir, const std::map<std::string, std::string>& env);
  Keyboard& keyboard() { return *keyboard_; }

  // The window's 25 rows of text, without trailing spaces.
  std::vector<std::string> rows() const;
  // Waits until the predicate holds for the rows; the last rows either way.
  bool wait_until(const std::function<bool(const std::vector<std::string>&)>& ready,
                  std::vector<std::string>* last = nullptr,
                  std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  // Waits until some row contains the text.
  bool wait_for_text(const std::string& text,
                     std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  // Waits for the program to end; its exit status, or -1 on time-out.
  int wait_for_exit(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

 private:
  // Runs a screen command on the session (screen -X).
  void command(const std::vector<std::string>& words) const;
  // The folder of screen's sockets (SCREENDIR).
  std::filesystem::path sockets() const;
  // True once the session's socket is there.
  bool session_started() const;

  std::filesystem::path home_;  // screen's sockets, its settings and the window's copies
  std::string session_;
  std::filesystem::path state_dir_;
  std::unique_ptr<Keyboard> keyboard_;
};

// The rows as text, for failure messages.
std::string dump(const std::vector<std::string>& rows);

}  // namespace e2e

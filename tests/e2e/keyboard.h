// The keyboard of a terminal that a person types at: a pseudo-terminal with
// a terminal multiplexer's client on it (an attached tmux client, or GNU
// screen). Keys typed here go through the client's own reading of its
// terminal, its escape time and key maps included, as a person's keys do;
// send-keys and screen's stuff go around them.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/pseudo_terminal.h"

namespace e2e {

class Keyboard {
 public:
  // Runs argv (found on the PATH) on a new 80x25 pseudo-terminal as its
  // controlling terminal, with the environment extended by env.
  Keyboard(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env);
  // Hangs the terminal up and waits for the client to end.
  ~Keyboard();
  Keyboard(const Keyboard&) = delete;
  Keyboard& operator=(const Keyboard&) = delete;

  // Sends the bytes of keys as a terminal does when they are pressed.
  void type(std::string_view bytes);
  // Presses the keys one after another, each `apart` after the one before,
  // as a person types (the pace is what the test is about, not a wait).
  void type_apart(const std::vector<std::string>& keys, std::chrono::milliseconds apart);
  // Waits until the client has rung the terminal's bell more than `seen`
  // times in all; the number of bells so far.
  unsigned wait_for_bell(unsigned seen,
                         std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
  unsigned bells() const { return bells_; }

 private:
  // Reads what the client writes to its terminal, so that it never blocks,
  // and counts the bells in it (a BEL that ends an OSC string is none).
  void drain();

  kveltar::PseudoTerminal terminal_;
  pid_t pid_ = -1;
  std::atomic<unsigned> bells_{0};
  std::atomic<bool> ending_{false};
  std::thread drainer_;
};

// A tmux client attached to the session of the tmux server with that
// socket name (tmux -L), on a keyboard of its own.
std::vector<std::string> tmux_attach_command(const std::string& socket);

}  // namespace e2e

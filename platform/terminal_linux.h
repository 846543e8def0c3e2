// The real terminal: a Linux tty in raw mode, drawn on with ANSI sequences.
#pragma once

#include <termios.h>

#include <memory>
#include <string>
#include <string_view>

#include "platform/terminal.h"

namespace kveltar::platform {

// The other terminal lines the program holds in modes of its own (a printer
// on a serial line or a pseudo-terminal), as the terminal's signal handlers
// treat them: given back at a stop or a fatal signal, taken again when the
// program goes on. Both are async-signal-safe.
struct OtherLines {
  void (*give_back)();
  void (*take_again)();
};

class LinuxTerminal final : public Terminal {
 public:
  // Opens the controlling terminal /dev/tty read-write (standard input and
  // output stay free for redirection), with TERM from the environment; the
  // locale's character set must be UTF-8. On failure returns nullptr and a
  // one-line reason in failure.
  static std::unique_ptr<LinuxTerminal> open_controlling(std::string& failure);
  // The same for a given tty device and TERM value (term may be null).
  // Only one may be open at a time: the signal handlers act on it.
  static std::unique_ptr<LinuxTerminal> open(const char* device, const char* term,
                                             std::string& failure);

  // Has the signal handlers treat the other lines so too, from now on.
  static void hand_over_other_lines(OtherLines lines);

  // Restores the terminal and puts the previous signal handlers back.
  ~LinuxTerminal() override;
  LinuxTerminal(const LinuxTerminal&) = delete;
  LinuxTerminal& operator=(const LinuxTerminal&) = delete;

  void write(std::string_view bytes) override;
  std::string read(int timeout_ms) override;
  bool take_break() override;
  bool take_redraw() override;
  // The window size; a terminal that reports none counts as 80x25.
  TerminalSize size() override;
  // From the terminfo entry of TERM (cursor_sequences_of).
  const CursorSequences& cursor_sequences() const override;
  // From the terminfo entry of TERM (color_capabilities_of).
  const ColorCapabilities& color_capabilities() const override;
  // Cursor shown in the terminal's default shape, colours reset, autowrap on, the
  // screen erased from the cursor on, the saved modes back. Idempotent.
  void restore() override;

 private:
  // Takes over the open tty: handlers installed, raw mode on.
  LinuxTerminal(int fd, const termios& saved, CursorSequences cursor, ColorCapabilities colors);
  // The terminal went away: end as a hangup would.
  [[noreturn]] void hang_up();

  int fd_;
  CursorSequences cursor_;
  ColorCapabilities colors_;
};

}  // namespace kveltar::platform

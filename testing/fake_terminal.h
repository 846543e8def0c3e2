// An in-memory terminal for tests: scripted input, recorded output.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <variant>

#include "platform/terminal.h"

namespace kveltar::platform {

class FakeTerminal final : public Terminal {
 public:
  // How far apart in time the chunks arrive, in milliseconds.
  static constexpr int CHUNK_GAP_MS = 100;

  // Queues one chunk of input; chunks stand for bytes that arrive apart in
  // time, so an Esc alone in one chunk is a lone Esc key.
  void type(std::string_view bytes);
  // Queues a break (SIGINT) behind the chunks queued so far.
  void press_break();
  // Changes the size and flags a redraw.
  void set_size(int rows, int columns);
  // Queues a stop and continue of the program (job control) behind the
  // chunks queued so far: the read that meets it returns empty and flags a redraw.
  void stop_and_continue();

  // Everything written so far.
  const std::string& output() const { return output_; }
  // Forgets the output so far (to look at what one operation sends).
  void clear_output() { output_.clear(); }
  // True while chunks or breaks are still queued.
  bool has_input() const { return !input_.empty(); }
  // How many times restore() was called.
  int restore_count() const { return restore_count_; }

  // Records the bytes.
  void write(std::string_view bytes) override;
  // One queued chunk; a queued break or continue instead flags it and returns empty.
  // Chunks arrive apart in time, later than an escape time: a wait of up to
  // CHUNK_GAP_MS returns empty, a longer one (or one without limit) takes
  // the next. A wait that finds nothing queued returns empty; one without
  // limit, or waits with a limit that add up to a minute, throw
  // std::runtime_error("no more scripted input"), so a test cannot hang.
  std::string read(int timeout_ms) override;
  // True once after a queued break was read.
  bool take_break() override;
  // True once after set_size or a queued continue was read.
  bool take_redraw() override;
  // 25x80 unless set_size changed it.
  TerminalSize size() override { return size_; }
  // Counts the calls.
  void restore() override { ++restore_count_; }
  // How long the timed reads that found nothing queued have waited, in
  // milliseconds, since input last came.
  long long waited_for_nothing_ms() const { return waited_for_nothing_ms_; }

 private:
  struct Break {};
  struct Continue {};
  std::deque<std::variant<std::string, Break, Continue>> input_;
  std::string output_;
  TerminalSize size_{25, 80};
  bool break_ = false;
  bool redraw_ = false;
  int restore_count_ = 0;
  long long waited_for_nothing_ms_ = 0;  // timed waits since input last came
};

}  // namespace kveltar::platform

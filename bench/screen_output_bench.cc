// Screen output: the bytes the console sends the terminal when one key is
// typed into a line input, against the bytes of a full redraw of the same
// screen, and the time each takes to work out.
#include <deque>
#include <string>
#include <vector>

#include "bench/keeping_reporter.h"
#include "bench/sample_spread.h"
#include "bench/summary_line.h"
#include "console/colors.h"
#include "console/console.h"

namespace kveltar::bench {
namespace {

constexpr int KEYS_PER_LINE = 40;
constexpr char PROMPT[] = "Select printer speed test data file: ";

// A terminal that records: scripted key chunks in, the bytes out, and where
// the output stood each time the console started waiting for a key.
class RecordingTerminal final : public platform::Terminal {
 public:
  // Queues one chunk of input for a wait.
  void type(std::string chunk) { input_.push_back(std::move(chunk)); }
  // Makes the next frame a full redraw, as after a resize.
  void flag_resize() { resize_ = true; }
  // The output since the last call, and the output's size at every wait
  // for a key in it; both are forgotten.
  std::string take_output(std::vector<std::size_t>& wait_marks) {
    wait_marks = std::exchange(wait_marks_, {});
    return std::exchange(output_, {});
  }

  // Records the bytes.
  void write(std::string_view bytes) override { output_ += bytes; }
  // A wait without limit takes the next chunk; nothing else is ever waiting.
  std::string read(int timeout_ms) override {
    if (timeout_ms >= 0 || input_.empty()) return {};
    wait_marks_.push_back(output_.size());
    std::string chunk = std::move(input_.front());
    input_.pop_front();
    return chunk;
  }
  // No break ever comes.
  bool take_break() override { return false; }
  // True once after flag_resize.
  bool take_redraw() override { return std::exchange(resize_, false); }
  // Always 80x25.
  platform::TerminalSize size() override { return {25, 80}; }

 private:
  std::deque<std::string> input_;
  std::vector<std::size_t> wait_marks_;
  std::string output_;
  bool resize_ = false;
};

// The data-file menu as the program draws it, up to its prompt.
void draw_menu(Console& console) {
  console.init_console();
  console.set_colors(YELLOW, BLUE);
  console.move_cursor(5, 1);
  console.write_line("Printer Speed Test Data Files");
  console.write_line("  1. Normal width letter");
  console.write_line("  2. Wide carriage letter");
}

// Terminal bytes quoted for the summary, ESC written as \e.
std::string escaped(std::string_view bytes) {
  std::string text = "\"";
  for (const char byte : bytes) {
    if (byte == '\x1b') {
      text += "\\e";
    } else {
      text += byte;
    }
  }
  return text + '"';
}

// The first key's echo of the last line input, shown in the summary.
std::string sample_echo;

// One line input per iteration: the prompt, then 40 keys and Enter, each
// key arriving on its own. The bytes between two waits are one key's echo.
void BM_key_echo(benchmark::State& state) {
  RecordingTerminal terminal;
  Console console(terminal);
  draw_menu(console);
  std::vector<double> bytes_per_key;
  std::vector<std::size_t> marks;
  for (auto _ : state) {
    console.set_colors(YELLOW, BLUE);
    console.write_text(PROMPT);
    console.set_colors(BRIGHT_WHITE, BLUE);
    for (int key = 0; key < KEYS_PER_LINE; ++key) terminal.type(std::string(1, 'a' + key % 26));
    terminal.type("\r");
    terminal.take_output(marks);
    console.read_line();
    const std::string output = terminal.take_output(marks);
    for (std::size_t i = 1; i < marks.size(); ++i) {
      bytes_per_key.push_back(static_cast<double>(marks[i] - marks[i - 1]));
    }
    sample_echo = output.substr(marks[0], marks[1] - marks[0]);
  }
  state.SetItemsProcessed(state.iterations() * (KEYS_PER_LINE + 1));
  const Spread spread = spread_of(bytes_per_key);
  state.counters["bytes_per_key_median"] = spread.median;
  state.counters["bytes_per_key_worst"] = spread.worst;
}

// A full redraw of the menu screen per iteration.
void BM_full_redraw(benchmark::State& state) {
  RecordingTerminal terminal;
  Console console(terminal);
  draw_menu(console);
  console.write_text(PROMPT);
  std::vector<std::size_t> marks;
  std::size_t bytes = 0;
  for (auto _ : state) {
    terminal.flag_resize();
    console.write_text("");
    bytes = terminal.take_output(marks).size();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

BENCHMARK(BM_key_echo)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_full_redraw)->Unit(benchmark::kMicrosecond);

// Bytes per key against a full redraw, and the time for each.
void summarise(const KeepingReporter& reporter) {
  const Result* key = reporter.result("BM_key_echo");
  const Result* full = reporter.result("BM_full_redraw");
  if (key == nullptr || full == nullptr) return;
  const double key_bytes = key->counters.at("bytes_per_key_median");
  const double full_bytes = full->counters.at("bytes");
  std::printf("Screen output (80x25 screen, data-file menu):\n");
  print_figure("one key typed into a line input",
               fixed(key_bytes, 0) + " bytes (largest " +
                   fixed(key->counters.at("bytes_per_key_worst"), 0) + ")");
  print_figure("  the first key's bytes", escaped(sample_echo));
  print_figure("full redraw of the screen", fixed(full_bytes, 0) + " bytes");
  print_figure("key echo / full redraw", fixed(key_bytes / full_bytes * 100, 2) + " %");
  print_figure("time per key (model, diff, bytes)",
               fixed(key->seconds / (KEYS_PER_LINE + 1) * 1e6, 2) + " us");
  print_figure("time per full redraw", fixed(full->seconds * 1e6, 2) + " us");
}

}  // namespace
}  // namespace kveltar::bench

int main(int argc, char** argv) {
  return kveltar::bench::run_benchmarks(argc, argv, {}, kveltar::bench::summarise);
}

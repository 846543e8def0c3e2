// Arbitrary key bytes into the line input, over the in-memory terminal:
// no crash, every line at most 255 bytes and free of the codes that would
// act on the screen, and nothing typed reaches the terminal as a raw
// control byte (only the renderer's ESC sequences and the beep's BEL).
// Inputs of up to 128 bytes (fuzz/line_editor_fuzz.options) reach every
// rule: tabs fill a line to its limit, a row and a prompt chosen by the
// input put lines at the wrap and the scroll.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/control_codes.h"
#include "console/console.h"
#include "console/line_editor.h"
#include "console/screen.h"
#include "testing/fake_terminal.h"
#include "testing/throwing_program_end.h"

namespace {

constexpr std::size_t MAX_CHUNK = 24;
constexpr std::size_t MAX_PROMPT = 100;
// Lines read from one input. They start on a row the input chooses, so a
// few reach every part of the screen (the wrap at column 80, the scroll
// below row 24) without a screen of lines before them, each of which
// repaints the whole dialogue once it scrolls.
constexpr int MAX_LINES = 4;

// What arrives next at the terminal, chosen by one byte out of eight: a
// break, a size change, or else a chunk of key bytes.
constexpr std::uint8_t ARRIVAL_KINDS = 8;
constexpr std::uint8_t BREAK_ARRIVES = 0;
constexpr std::uint8_t RESIZE_ARRIVES = 1;

// Queues the whole input as chunks of key bytes, breaks and size changes.
void queue_input(FuzzedDataProvider& input, kveltar::platform::FakeTerminal& terminal) {
  while (input.remaining_bytes() > 0) {
    const std::uint8_t kind = input.ConsumeIntegral<std::uint8_t>() % ARRIVAL_KINDS;
    if (kind == BREAK_ARRIVES) {
      terminal.press_break();
    } else if (kind == RESIZE_ARRIVES) {
      terminal.set_size(input.ConsumeIntegralInRange(1, 30), input.ConsumeIntegralInRange(1, 90));
    } else {
      terminal.type(
          input.ConsumeBytesAsString(input.ConsumeIntegralInRange<std::size_t>(1, MAX_CHUNK)));
    }
  }
}

// Stops the run when a line breaks a rule.
void check_line(const std::string& line) {
  if (line.size() > kveltar::MAX_LINE_LENGTH) std::abort();
  for (char code : line) {
    // A code that acts on the screen would beep, move the cursor or end a
    // row when the line is written back to the screen.
    if (kveltar::acts_on_screen(static_cast<std::uint8_t>(code))) std::abort();
  }
}

// Stops the run when the terminal got a control byte other than ESC or BEL.
void check_output(std::string_view output) {
  for (char byte : output) {
    const auto code = static_cast<unsigned char>(byte);
    if ((code < 0x20 || code == 0x7F) && byte != kveltar::ESCAPE && byte != kveltar::BELL)
      std::abort();
  }
}

// The console as every input finds it: set up once, its whole first frame
// drawn and checked then, and copied for each input, so that every input
// starts from the same state without drawing the whole screen again.
struct StartedConsole {
  kveltar::platform::FakeTerminal terminal;
  kveltar::Console console{terminal};
  StartedConsole() {
    console.init_console();
    check_output(terminal.output());
    terminal = kveltar::platform::FakeTerminal();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static StartedConsole started;
  FuzzedDataProvider input(data, size);
  // A first row and a prompt of varying length, so that lines start in every row and column.
  const int first_row = input.ConsumeIntegralInRange(1, kveltar::Screen::DIALOGUE_ROWS);
  const std::size_t prompt_length = input.ConsumeIntegralInRange<std::size_t>(0, MAX_PROMPT);
  // The started console's terminal, fresh: the copy of the console draws on it.
  kveltar::platform::FakeTerminal& terminal = started.terminal;
  queue_input(input, terminal);
  kveltar::Console console = started.console;
  // A break ends the program: here a thrown ProgramEnded ends the input.
  kveltar::program_end_of([&] {
    console.move_cursor(first_row, 1);
    try {
      for (int lines = 0; lines < MAX_LINES && terminal.has_input(); ++lines) {
        console.write_text(std::string(prompt_length, 'p'));
        check_line(console.read_line());
      }
    } catch (const std::runtime_error&) {
      // The scripted input ran out inside a line: nothing more to check.
    }
  });
  check_output(terminal.output());
  // Fresh for the next input, and nothing of this one left allocated.
  terminal = kveltar::platform::FakeTerminal();
  return 0;
}

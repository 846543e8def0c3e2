// Arbitrary key bytes into the line input, over the in-memory terminal:
// no crash, every line at most 255 bytes and free of the codes that would
// act on the screen, and nothing typed reaches the terminal as a raw
// control byte (only the renderer's ESC sequences and the beep's BEL).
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
      terminal.type(input.ConsumeBytesAsString(input.ConsumeIntegralInRange<std::size_t>(1, MAX_CHUNK)));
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
    if ((code < 0x20 || code == 0x7F) && byte != kveltar::ESCAPE && byte != kveltar::BELL) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  // A prompt of varying length, so that lines start in every column.
  const std::size_t prompt_length = input.ConsumeIntegralInRange<std::size_t>(0, MAX_PROMPT);
  kveltar::platform::FakeTerminal terminal;
  queue_input(input, terminal);
  kveltar::Console console(terminal);
  // A break ends the program: here a thrown ProgramEnded ends the input.
  kveltar::program_end_of([&] {
    console.init_console();
    try {
      while (terminal.has_input()) {
        console.write_text(std::string(prompt_length, 'p'));
        check_line(console.read_line());
      }
    } catch (const std::runtime_error&) {
      // The scripted input ran out inside a line: nothing more to check.
    }
  });
  check_output(terminal.output());
  return 0;
}

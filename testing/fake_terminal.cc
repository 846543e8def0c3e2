// An in-memory terminal for tests: keys in, bytes out.
#include "testing/fake_terminal.h"

#include <stdexcept>
#include <utility>

namespace kveltar::platform {

void FakeTerminal::type(std::string_view bytes) { input_.emplace_back(std::string(bytes)); }

void FakeTerminal::press_break() { input_.emplace_back(Break{}); }

void FakeTerminal::stop_and_continue() { input_.emplace_back(Continue{}); }

void FakeTerminal::set_size(int rows, int columns) {
  size_ = {rows, columns};
  redraw_ = true;
}

void FakeTerminal::write(std::string_view bytes) { output_ += bytes; }

std::string FakeTerminal::read(int timeout_ms) {
  constexpr long long LONGEST_WAIT_FOR_NOTHING_MS = 60'000;
  if (timeout_ms > 0 && timeout_ms <= CHUNK_GAP_MS) return {};
  if (input_.empty()) {
    waited_for_nothing_ms_ += timeout_ms;
    if (timeout_ms < 0 || waited_for_nothing_ms_ >= LONGEST_WAIT_FOR_NOTHING_MS) {
      throw std::runtime_error("no more scripted input");
    }
    return {};
  }
  waited_for_nothing_ms_ = 0;
  auto next = std::move(input_.front());
  input_.pop_front();
  if (std::holds_alternative<Break>(next)) {
    break_ = true;
    return {};
  }
  if (std::holds_alternative<Continue>(next)) {
    redraw_ = true;
    return {};
  }
  return std::get<std::string>(std::move(next));
}

bool FakeTerminal::take_break() { return std::exchange(break_, false); }

bool FakeTerminal::take_redraw() { return std::exchange(redraw_, false); }

}  // namespace kveltar::platform

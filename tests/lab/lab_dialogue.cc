#include "tests/lab/lab_dialogue.h"

#include <thread>

#include <gtest/gtest.h>

namespace lab {

void run_laser_measurement(e2e::Terminal& screen) {
  e2e::reach_capture(screen, "Y");
  screen.press({"Escape"});
  screen.type("E");
  ASSERT_TRUE(screen.wait_for_text("[ 27 ][ 69 ]")) << screen.snapshot().dump();
  screen.press({"End"});
  ASSERT_TRUE(screen.wait_for_text("Enter Description of Special Feature: "));
  screen.type("Emphasized");
  screen.press({"Enter"});
  ASSERT_TRUE(screen.wait_for_text(e2e::START_PROMPT_END)) << screen.snapshot().dump();
  screen.press({"Enter"});
  ASSERT_TRUE(screen.wait_for_text(REMINDER, 120s)) << screen.snapshot().dump();
  screen.press({"Space"});
  ASSERT_TRUE(screen.wait_for_text(CONTINUE_PROMPT, 60s)) << screen.snapshot().dump();
}

bool wait_for_last_byte(const std::function<std::string()>& bytes, char last,
                        std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const std::string now = bytes();
    if (!now.empty() && now.back() == last) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(200ms);
  }
}

std::size_t first_difference(const std::string& a, const std::string& b) {
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return i;
}

}  // namespace lab

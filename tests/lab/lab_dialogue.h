// The dialogue the lab's tests type, and checks on what a printer took.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "tests/e2e/harness.h"

namespace lab {

using namespace std::chrono_literals;

inline constexpr char MENU_PROMPT[] = "Select printer speed test data file: ";
inline constexpr char REMINDER[] = "Remember . . . press a key to stop the clock . . . ";
inline constexpr char CONTINUE_PROMPT[] = "Hit any key to continue . . . ";

// A laser measurement of the normal-width letter with the feature Esc E
// ("Emphasized"), from the menu to the report's closing prompt: the clock is
// stopped as soon as the reminder shows.
void run_laser_measurement(e2e::Terminal& screen);

// Waits until the bytes end with the byte (a run's last); false after the time-out.
bool wait_for_last_byte(const std::function<std::string()>& bytes, char last,
                        std::chrono::milliseconds timeout = 30s);

// The index of the first byte where the two differ (the shorter's size when
// one begins the other).
std::size_t first_difference(const std::string& a, const std::string& b);

}  // namespace lab

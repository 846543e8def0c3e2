// The timed print run: the test text to the printer, between two clock readings.
#pragma once

#include <string_view>

#include "base/run_result.h"
#include "platform/clock.h"

namespace kveltar {

class Console;
class PrinterChannel;
struct FeatureSetting;
struct TestText;

inline constexpr float LASER_COPIES = 10;

// Fixes the copy count, sets the width to 255 and sends the sequence once.
float prepare_print_run(std::string_view laser_answer, const FeatureSetting& feature,
                        PrinterChannel& channel);

// Reads the clock, sends every line of each copy (more than one, the laser's:
// with banners), rings
// the bell, shows the reminder, waits for a key (watching the printer: one
// that fails meanwhile ends the program) and reads the clock again.
// Returns a RunResult with start_time, stop_time and elapsed_seconds set.
RunResult run_print_test(const TestText& test_text, const FeatureSetting& feature, float copies,
                         PrinterChannel& channel, Console& console, platform::Clock& clock);

}  // namespace kveltar

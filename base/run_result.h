// The times and the derived figures of the one run.
#pragma once

namespace kveltar {

struct RunResult {
  float start_time = 0;  // seconds since local midnight
  float stop_time = 0;
  float elapsed_seconds = 0;
  float elapsed_minutes = 0;
  float chars_per_second = 0;
  float lines_per_minute = 0;
  float pages_per_minute = 0;
  float pages_printed = 0;
};

}  // namespace kveltar

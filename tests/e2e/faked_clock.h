// The program's real-time clock under a test's control: the faketime
// package's preload library, held still at the time the test last set and
// read again by the program at every clock call. A test sets the time just
// before each reading that matters (the start key, the stop key), so a run's
// figures do not depend on how often or in which order the program reads
// the clock. The monotonic clock stays real.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "tests/e2e/harness.h"

namespace e2e {

// The time every faked clock starts at, and the stop time of a run that
// takes 150.50 seconds from it.
inline constexpr char START_TIME[] = "2026-12-20 12:00:00";
inline constexpr char STOP_TIME_150_50[] = "2026-12-20 12:02:30.50";

// The clock-faking preload library that the faketime package installs.
std::string faketime_library();

class FakedClock {
 public:
  // A clock held at time, kept in a file of dir.
  explicit FakedClock(const ScratchDir& dir, const std::string& time = START_TIME);
  FakedClock(const FakedClock&) = delete;
  FakedClock& operator=(const FakedClock&) = delete;

  // The environment that puts the program on this clock.
  std::map<std::string, std::string> environment() const;
  // Holds the clock at another time from now on, e.g. "2026-12-20 12:02:30.50".
  void set(const std::string& time) const;

 private:
  std::filesystem::path file_;
};

}  // namespace e2e

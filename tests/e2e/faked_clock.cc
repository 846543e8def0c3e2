// The faked clock (libfaketime) for end-to-end runs with exact figures.
#include "tests/e2e/faked_clock.h"

#include <fstream>
#include <stdexcept>

#include <gtest/gtest.h>

namespace e2e {

std::string faketime_library() {
  for (const auto& arch : std::filesystem::directory_iterator("/usr/lib")) {
    const auto candidate = arch.path() / "faketime" / "libfaketime.so.1";
    if (std::filesystem::exists(candidate)) return candidate.string();
  }
  ADD_FAILURE() << "libfaketime not installed (package faketime)";
  return {};
}

FakedClock::FakedClock(const ScratchDir& dir, const std::string& time)
    : file_(dir.path() / "faked.time") {
  set(time);
}

std::map<std::string, std::string> FakedClock::environment() const {
  return {{"LD_PRELOAD", faketime_library()},
          {"FAKETIME_TIMESTAMP_FILE", file_.string()},
          {"FAKETIME_NO_CACHE", "1"},
          {"FAKETIME_DONT_FAKE_MONOTONIC", "1"},
          // A sanitizer build must accept the preload library in front of it.
          {"ASAN_OPTIONS", "verify_asan_link_order=0"}};
}

void FakedClock::set(const std::string& time) const {
  // Written beside and renamed over, so that the program never reads half a time.
  const std::filesystem::path next = file_.string() + ".next";
  {
    std::ofstream out(next);
    out << time << "\n";
    if (!out) throw std::runtime_error("cannot write " + next.string());
  }
  std::filesystem::rename(next, file_);
}

}  // namespace e2e

// The emulator's horn: the line that says when the bell was printed.
#include "emulator/horn.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "base/control_codes.h"

namespace kveltar::emulator {

namespace {

constexpr std::string_view AFTER_IDLE = " s after the printer started from idle";

}  // namespace

bool Horn::sound(std::chrono::system_clock::time_point printed_at,
                 double seconds_after_first_byte) {
  return write_line(horn_line(printed_at, seconds_after_first_byte));
}

bool Horn::sound(std::chrono::system_clock::time_point printed_at, double seconds_after_first_byte,
                 double seconds_after_idle) {
  return write_line(horn_line(printed_at, seconds_after_first_byte, seconds_after_idle));
}

bool Horn::write_line(const std::string& line) {
  if (terminal_ >= 0) {
    // Best effort: a terminal that takes no bell changes nothing here.
    [[maybe_unused]] const ssize_t rung = ::write(terminal_, &BELL, 1);
  }
  if (status_ < 0) return true;
  return ::write(status_, line.data(), line.size()) == static_cast<ssize_t>(line.size());
}

std::string horn_line(std::chrono::system_clock::time_point printed_at,
                      double seconds_after_first_byte, std::optional<double> seconds_after_idle) {
  using namespace std::chrono;
  const std::time_t seconds = system_clock::to_time_t(floor<std::chrono::seconds>(printed_at));
  const auto micros =
      duration_cast<microseconds>(printed_at - floor<std::chrono::seconds>(printed_at));
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[128];
  std::snprintf(text, sizeof text,
                "%02d:%02d:%02d.%06lld horn: the bell printed %.6f s after the first byte",
                local.tm_hour, local.tm_min, local.tm_sec, static_cast<long long>(micros.count()),
                seconds_after_first_byte);
  std::string line = text;
  if (seconds_after_idle) {
    std::snprintf(text, sizeof text, ", %.6f", *seconds_after_idle);
    line += text;
    line += AFTER_IDLE;
  }
  return line + "\n";
}

std::optional<double> horn_seconds_after_idle(std::string_view line) {
  const std::size_t end = line.find(AFTER_IDLE);
  const std::size_t start = line.rfind(", ", end);
  if (end == std::string_view::npos || start == std::string_view::npos) return std::nullopt;
  return std::strtod(std::string(line.substr(start + 2, end - start - 2)).c_str(), nullptr);
}

int open_starting_terminal() {
  return ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

}  // namespace kveltar::emulator

// The emulated printer's horn: sounded when the printer prints a bell byte.
// It rings the terminal the printer was started from with the bell byte
// alone (which changes no cell of any screen), and writes a line with the
// time to a status file, for the people and the tests that wait for it.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace kveltar::emulator {

class Horn {
 public:
  // terminal: where the bell byte goes, or -1 for none; status: where the
  // time line goes, or -1 for none. Neither is closed here.
  Horn(int terminal, int status) : terminal_(terminal), status_(status) {}

  // Sounds for a bell printed at the given time of day, the given seconds
  // after the first byte the printer took. False when the status line could
  // not be written.
  bool sound(std::chrono::system_clock::time_point printed_at, double seconds_after_first_byte);
  // The same with the seconds since the printer last started from idle
  // (nothing received and nothing left to print).
  bool sound(std::chrono::system_clock::time_point printed_at, double seconds_after_first_byte,
             double seconds_after_idle);

 private:
  // Rings the terminal and writes the line; false when the line could not be written.
  bool write_line(const std::string& line);

  int terminal_;
  int status_;
};

// The status line of a horn:
// "02:13:07.123456 horn: the bell printed 4.567890 s after the first byte\n"
// (the time of day in local time, to the microsecond), and with the time
// since idle: "... after the first byte, 2.000000 s after the printer
// started from idle\n". A reader of the first figure reads both forms alike.
std::string horn_line(std::chrono::system_clock::time_point printed_at,
                      double seconds_after_first_byte,
                      std::optional<double> seconds_after_idle = std::nullopt);

// The seconds since idle that a horn line gives, or nothing when it gives none.
std::optional<double> horn_seconds_after_idle(std::string_view line);

// The terminal the process was started from (its controlling terminal)
// opened for writing, or -1 when it has none.
int open_starting_terminal();

}  // namespace kveltar::emulator

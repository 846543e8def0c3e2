// The dialogue the lab's tests type, and checks on what a printer took.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <string>

#include "tests/e2e/harness.h"
#include "tests/lab/guest.h"

namespace lab {

using namespace std::chrono_literals;

inline constexpr char MENU_PROMPT[] = "Select printer speed test data file: ";
inline constexpr char REMINDER[] = "Remember . . . press a key to stop the clock . . . ";
inline constexpr char CONTINUE_PROMPT[] = "Hit any key to continue . . . ";
// The program's no-progress time-out, and what the emulator may add to it.
inline constexpr double NO_PROGRESS_SECONDS = 30;
inline constexpr double SLACK_SECONDS = 10;

// What the printer gets from a laser run of the long text without a feature.
std::string run_bytes();

// Seconds since a time point.
double seconds_since(std::chrono::steady_clock::time_point start);

// Waits until some row shows the text; false after the time-out or as soon
// as the program's failure prompt shows instead.
bool wait_for_text_unless_failed(e2e::Terminal& screen, const std::string& text,
                                 std::chrono::milliseconds timeout);

// A laser measurement of the normal-width letter with the feature Esc E
// ("Emphasized"), from the menu to the report's closing prompt: the clock is
// stopped as soon as the reminder shows (which a slow printer delays: the
// time-out is for the reminder and for the report).
void run_laser_measurement(e2e::Terminal& screen, std::chrono::seconds timeout = 120s);

// The environment of a measurement with the printer and a clock that starts
// at 12:00:00 and moves on 150.5 s at every reading, so that the printed
// reports of two runs agree to the byte.
std::map<std::string, std::string> stepped_run_environment(const std::string& printer);

// The bytes the printer emulator gets from run_laser_measurement on this machine
// with stepped_run_environment; made once.
const std::string& reference_bytes();

// True when the bytes end with the report's form feed: a form feed after the
// run's bell, since the run's own pages end with form feeds too and a slow
// printer can rest on one.
bool ends_with_report(const std::string& bytes);

// Waits until the bytes end with the report (ends_with_report); false after the time-out.
bool wait_for_report_end(const std::function<std::string()>& bytes,
                         std::chrono::milliseconds timeout = 30s);

// The index of the first byte where the two differ (the shorter's size when
// one begins the other).
std::size_t first_difference(const std::string& a, const std::string& b);

// The MD5 digest of the bytes, in hex (md5sum on the host).
std::string md5_of(const std::string& bytes);

// Expects the guest's file to hold exactly the bytes: compared by size and
// digest, and only on a difference read back to show where it is.
void expect_guest_file(Guest& guest, const std::string& path, const std::string& expected);

// Expects the guest's file to hold the first bytes of whole (as many as it
// holds); their number.
std::size_t expect_guest_file_begins(Guest& guest, const std::string& path,
                                     const std::string& whole);

}  // namespace lab

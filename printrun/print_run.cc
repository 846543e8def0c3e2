// The timed print run: the sequence, the letter, banners and the bell between two readings.
#include "printrun/print_run.h"

#include <chrono>
#include <optional>
#include <string>

#include "base/control_codes.h"
#include "console/colors.h"
#include "console/console.h"
#include "datafile/text_loader.h"
#include "device/wait_hook.h"
#include "feature/feature_setting.h"
#include "printrun/printer_channel.h"
#include "printrun/stopwatch.h"

namespace kveltar {
namespace {

constexpr std::string_view LASER_ANSWER = "Y";
// 60 asterisks and the banner's text up to the copy number.
const std::string BANNER_HEAD = std::string(60, '*') + "[ COPY: ";
constexpr char BANNER_TAIL[] = " ]";
constexpr char REMINDER[] = "Remember . . . press a key to stop the clock . . . ";
constexpr int REMINDER_FOREGROUND = BRIGHT_WHITE;
constexpr int REMINDER_BACKGROUND = BLUE;
// How often the printer is looked at while the program waits for the stop key.
constexpr std::chrono::milliseconds WATCH_INTERVAL{250};

// The banner that marks a page break in laser copy `copy`: 73 bytes for
// copies 1 to 9 ("...[ COPY:  7  ]"), 74 for copy 10.
void send_banner(float copy, PrinterChannel& channel) {
  channel.print_item(BANNER_HEAD);
  channel.print_number(copy);
  channel.print_item(BANNER_TAIL);
  channel.end_line();
}

// Lines 1 to N, each as the sequence and the line in one item and a line
// end. With a copy number, every line but line N that holds a form feed is
// followed by that copy's banner.
void send_test_text(const TestText& test_text, const std::string& sequence,
                    std::optional<float> banner_copy, PrinterChannel& channel) {
  const float line_count = test_text.line_count;
  for (float line = 1; line <= line_count; ++line) {
    const std::string& bytes = test_text.lines[static_cast<std::size_t>(line) - 1];
    channel.print_item(sequence + bytes);
    channel.end_line();
    const bool page_break = bytes.find(FORM_FEED) != std::string::npos;
    if (banner_copy && line != line_count && page_break) send_banner(*banner_copy, channel);
  }
}

// The stop key, the printer looked at every WATCH_INTERVAL meanwhile: the
// text may still be on its way (in a line's queue, a socket, the printer's
// memory), and a printer that fails now ends the run before any figures.
// The key ends the wait at once, whenever it comes: a key that comes while a
// look waits on the printer (a print server slow to answer) is read there,
// the clock read with it, and the look given up. Once the clock has
// stopped, a printer its system says cannot print ends the run: a key that
// comes before such a printer has printed gives no figures. Returns the
// stop reading.
StopwatchReading wait_for_stop_key(PrinterChannel& channel, Console& console,
                                   platform::Clock& clock) {
  std::optional<StopwatchReading> stop;
  const auto take_key = [&](std::chrono::milliseconds within) {
    if (!stop && console.wait_for_key(within)) stop = read_stopwatch(clock);
    return stop.has_value();
  };
  {
    const device::ScopedLookBreaker key_ends_looks([&] { return take_key({}); });
    do {
      channel.watch();
    } while (!take_key(WATCH_INTERVAL));
  }
  channel.confirm_stop();
  return *stop;
}

}  // namespace

float prepare_print_run(std::string_view laser_answer, const FeatureSetting& feature,
                        PrinterChannel& channel) {
  const float copies = laser_answer == LASER_ANSWER ? LASER_COPIES : 1;
  channel.set_width(UNLIMITED_WIDTH);
  channel.print_item(feature.sequence);
  channel.flush();  // taken before the operator is asked to start
  return copies;
}

RunResult run_print_test(const TestText& test_text, const FeatureSetting& feature, float copies,
                         PrinterChannel& channel, Console& console, platform::Clock& clock) {
  RunResult result;
  const StopwatchReading start = read_stopwatch(clock);
  result.start_time = start.seconds;
  // The laser's copies, the only run of more than one, each mark their page breaks.
  for (float copy = 1; copy <= copies; ++copy) {
    send_test_text(test_text, feature.sequence, copies > 1 ? std::optional(copy) : std::nullopt,
                   channel);
  }
  channel.print_item(std::string_view(&BELL, 1));
  channel.end_line();
  channel.flush();  // the reminder only once the device has taken the bell and its line end
  console.set_colors(REMINDER_FOREGROUND, REMINDER_BACKGROUND);
  console.write_line();
  console.write_text(REMINDER);
  const StopwatchReading stop = wait_for_stop_key(channel, console, clock);
  result.stop_time = stop.seconds;
  result.elapsed_seconds = elapsed_time(start, stop);
  return result;
}

}  // namespace kveltar

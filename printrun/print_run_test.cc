// Tests of the print run: the bytes sent and the readings taken.
#include "printrun/print_run.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "console/colors.h"
#include "console/console.h"
#include "datafile/text_loader.h"
#include "device/wait_hook.h"
#include "feature/feature_setting.h"
#include "printrun/printer_channel.h"
#include "testing/fake_printer_device.h"
#include "testing/fake_terminal.h"
#include "testing/scripted_clock.h"
#include "testing/throwing_program_end.h"

namespace kveltar {
namespace {

const std::string CRLF = "\r\n";
// A sequence holding a carriage return, and what the printer receives for it.
const std::string SEQUENCE =
    "\x1b"
    "E\r";
const std::string SEQUENCE_ON_WIRE =
    "\x1b"
    "E\r\n";
const std::string BELL_LINE = "\a\r\n";

// The copy banner as printed: 60 asterisks, "[ COPY:", two spaces, the
// number, two spaces and "]".
std::string banner(int copy) {
  return std::string(60, '*') + "[ COPY:  " + std::to_string(copy) + "  ]";
}

// A test text of the given lines.
TestText text_of(std::initializer_list<std::string> lines) {
  TestText text;
  text.lines = lines;
  text.line_count = static_cast<float>(text.lines.size());
  return text;
}

// A feature setting with just its sequence.
FeatureSetting feature_of(const std::string& sequence) { return {sequence, "", ""}; }

// A scripted clock that also notes what the printer had taken, and how
// often its stop had been confirmed, at each reading.
class WitnessClock final : public platform::Clock {
 public:
  WitnessClock(const device::FakePrinterDevice& device,
               std::initializer_list<platform::ScriptedReading> readings)
      : device_(device), script_(readings) {}

  // The next scripted reading, noting the printer's bytes so far.
  platform::LocalTime local_time() override {
    bytes_at_reading.push_back(device_.bytes());
    confirms_at_reading.push_back(device_.confirm_stop_count());
    return script_.local_time();
  }
  double monotonic_seconds() override { return script_.monotonic_seconds(); }

  std::vector<std::string> bytes_at_reading;
  std::vector<int> confirms_at_reading;

 private:
  const device::FakePrinterDevice& device_;
  platform::ScriptedClock script_;
};

class PrintRunTest : public ::testing::Test {
 protected:
  // Both halves as the test driver calls them, with a key already waiting.
  RunResult run(const TestText& text, const FeatureSetting& feature, std::string_view laser) {
    copies = prepare_print_run(laser, feature, channel);
    terminal.type("x");
    return run_print_test(text, feature, copies, channel, console, clock);
  }

  device::FakePrinterDevice device;
  PrinterChannel channel{device};
  platform::FakeTerminal terminal;
  Console console{terminal};
  WitnessClock clock{device, {{{10, 0, 0, 0}}, {{10, 1, 30, 25}}}};
  float copies = 0;
};

TEST_F(PrintRunTest, OrdinaryRunSendsTheSequenceBeforeEveryLine) {
  const TestText text = text_of({"Dear Sir,", "\fPage two\f", "Yours"});
  run(text, feature_of(SEQUENCE), "N");
  EXPECT_EQ(copies, 1);
  EXPECT_EQ(device.bytes(), SEQUENCE_ON_WIRE +                              // preparation
                                SEQUENCE_ON_WIRE + "Dear Sir," + CRLF +     //
                                SEQUENCE_ON_WIRE + "\fPage two\f" + CRLF +  // no banner
                                SEQUENCE_ON_WIRE + "Yours" + CRLF +         //
                                BELL_LINE);
}

TEST_F(PrintRunTest, LaserRunPrintsTenCopiesWithBannersAfterPageBreaks) {
  ASSERT_EQ(banner(9).size(), 73u);
  ASSERT_EQ(banner(10).size(), 74u);
  const TestText text = text_of({"Dear Sir,\f", "no break", "\f\fpage three", "last\f"});
  run(text, feature_of(SEQUENCE), "Y");
  EXPECT_EQ(copies, LASER_COPIES);
  std::string expected = SEQUENCE_ON_WIRE;
  for (int copy = 1; copy <= 10; ++copy) {
    expected += SEQUENCE_ON_WIRE + "Dear Sir,\f" + CRLF + banner(copy) + CRLF;
    expected += SEQUENCE_ON_WIRE + "no break" + CRLF;
    expected += SEQUENCE_ON_WIRE + "\f\fpage three" + CRLF + banner(copy) + CRLF;  // one banner
    expected += SEQUENCE_ON_WIRE + "last\f" + CRLF;  // line N: never a banner
  }
  EXPECT_EQ(device.bytes(), expected + BELL_LINE);
}

TEST_F(PrintRunTest, LaserCopiesWithoutPageBreaksFollowEachOtherUnmarked) {
  for (const TestText& text : {text_of({"one", "two"}), text_of({"only line\f"})}) {
    device::FakePrinterDevice plain;
    PrinterChannel plain_channel(plain);
    const FeatureSetting none = feature_of("");
    const float laser_copies = prepare_print_run("Y", none, plain_channel);
    terminal.type("x");
    run_print_test(text, none, laser_copies, plain_channel, console, clock);
    std::string expected;
    for (int copy = 1; copy <= 10; ++copy) {
      for (const std::string& line : text.lines) expected += line + CRLF;
    }
    EXPECT_EQ(plain.bytes(), expected + BELL_LINE);
  }
}

TEST_F(PrintRunTest, SingleEmptyLineWithoutSequence) {
  run(text_of({""}), feature_of(""), "N");
  EXPECT_EQ(device.bytes(), CRLF + BELL_LINE);
}

TEST_F(PrintRunTest, ClockIsReadJustBeforeTheFirstLineAndAfterTheKey) {
  const RunResult result = run(text_of({"a", "b"}), feature_of(SEQUENCE), "N");
  ASSERT_EQ(clock.bytes_at_reading.size(), 2u);
  EXPECT_EQ(clock.bytes_at_reading[0], SEQUENCE_ON_WIRE) << "only the preparation before the start";
  EXPECT_EQ(clock.bytes_at_reading[1], device.bytes()) << "the whole run before the stop";
  EXPECT_FALSE(terminal.has_input()) << "the key was taken";
  EXPECT_EQ(result.start_time, 36000.0f);
  EXPECT_EQ(result.stop_time, 36090.25f);
  EXPECT_EQ(result.elapsed_seconds, 90.25f);
}

TEST_F(PrintRunTest, EmptySequenceLeavesTheDeviceClosedUntilTheFirstLine) {
  EXPECT_EQ(prepare_print_run("N", feature_of(""), channel), 1);
  EXPECT_EQ(channel.width(), 255);
  EXPECT_EQ(device.open_count(), 0);
  terminal.type("x");
  run_print_test(text_of({"a"}), feature_of(""), 1, channel, console, clock);
  EXPECT_EQ(clock.bytes_at_reading[0], "");
  EXPECT_EQ(device.open_count(), 1);
}

TEST_F(PrintRunTest, ReminderFollowsAnEmptyLineInBrightWhiteOnBlue) {
  console.init_console();
  console.set_colors(YELLOW, BLUE);
  console.move_cursor(12, 30);
  console.write_text(". . . Running!");
  run(text_of({"a"}), feature_of(""), "N");
  const std::string reminder = "Remember . . . press a key to stop the clock . . . ";
  const Screen& screen = console.screen();
  EXPECT_EQ(screen.row_text(12).substr(29, 14), ". . . Running!");
  EXPECT_EQ(screen.row_text(13).substr(0, reminder.size()), reminder);
  EXPECT_EQ(screen.cell(13, 1).attribute, 0x1F);
  EXPECT_EQ(screen.cursor_row(), 13) << "no line end after the reminder";
  EXPECT_EQ(screen.cursor_column(), static_cast<int>(reminder.size()) + 1);
}

// A terminal that notes what the printer had taken when the reminder was drawn.
class ReminderWitness final : public platform::Terminal {
 public:
  ReminderWitness(platform::FakeTerminal& terminal, const device::FakePrinterDevice& device)
      : terminal_(terminal), device_(device) {}

  void write(std::string_view bytes) override {
    if (bytes.find("Remember") != std::string_view::npos) bytes_at_reminder = device_.bytes();
    terminal_.write(bytes);
  }
  std::string read(int timeout_ms) override { return terminal_.read(timeout_ms); }
  bool take_break() override { return terminal_.take_break(); }
  bool take_redraw() override { return terminal_.take_redraw(); }
  platform::TerminalSize size() override { return terminal_.size(); }

  std::optional<std::string> bytes_at_reminder;

 private:
  platform::FakeTerminal& terminal_;
  const device::FakePrinterDevice& device_;
};

TEST_F(PrintRunTest, DeviceHasTakenTheSequenceAtTheStartAndTheBellBeforeTheReminder) {
  // The device holds what it is sent until asked to finish taking it.
  device::FakePrinterDevice holding;
  holding.hold_until_flush();
  PrinterChannel holding_channel(holding);
  ReminderWitness witness(terminal, holding);
  Console witnessed(witness);
  WitnessClock witness_clock(holding, {{{10, 0, 0, 0}}, {{10, 1, 30, 25}}});
  const float laser_copies = prepare_print_run("N", feature_of(SEQUENCE), holding_channel);
  terminal.type("x");
  run_print_test(text_of({"a"}), feature_of(SEQUENCE), laser_copies, holding_channel, witnessed,
                 witness_clock);
  EXPECT_EQ(witness_clock.bytes_at_reading[0], SEQUENCE_ON_WIRE);
  ASSERT_TRUE(witness.bytes_at_reminder.has_value());
  EXPECT_EQ(*witness.bytes_at_reminder,
            SEQUENCE_ON_WIRE + SEQUENCE_ON_WIRE + "a" + CRLF + BELL_LINE);
  EXPECT_EQ(holding.flush_count(), 2);
}

TEST_F(PrintRunTest, ExtendedKeyStopsTheClockToo) {
  prepare_print_run("N", feature_of(""), channel);
  terminal.type("\x1b[A");  // cursor up: a two-byte PC key
  const RunResult result =
      run_print_test(text_of({"a"}), feature_of(""), 1, channel, console, clock);
  EXPECT_FALSE(terminal.has_input());
  EXPECT_EQ(result.elapsed_seconds, 90.25f);
}

TEST_F(PrintRunTest, RunAcrossMidnightHasItsTrueElapsedTime) {
  WitnessClock midnight(device, {{{23, 59, 59, 50}, {2026, 3, 7}}, {{0, 0, 2, 0}, {2026, 3, 8}}});
  prepare_print_run("N", feature_of(""), channel);
  terminal.type("x");
  const RunResult result =
      run_print_test(text_of({"a"}), feature_of(""), 1, channel, console, midnight);
  EXPECT_EQ(result.start_time, 86399.5f);
  EXPECT_EQ(result.stop_time, 2.0f);
  EXPECT_EQ(result.elapsed_seconds, 2.5f);
}

// No key comes while the printer is still printing what it was handed, and
// it fails: the run ends at that look, before the clock is read again.
TEST_F(PrintRunTest, PrinterIsWatchedWhileTheProgramWaitsForTheStopKey) {
  console.init_console();
  prepare_print_run("N", feature_of(""), channel);
  device.fail_watch(5, device::DeviceFailure::FAULT);
  const auto ended = program_end_of([&] {
    run_print_test(text_of({"a", "b"}), feature_of(""), 1, channel, console, clock);
  });
  ASSERT_TRUE(ended.has_value());
  EXPECT_EQ(ended->code, ErrorCode::DEVICE_FAULT);
  EXPECT_EQ(ended->where.segment, SEGMENT_PRINTRUN);
  EXPECT_EQ(ended->where.offset, 0x0005);
  EXPECT_EQ(device.watch_count(), 5);
  EXPECT_EQ(clock.bytes_at_reading.size(), 1u) << "the clock was not stopped";
  EXPECT_EQ(device.confirm_stop_count(), 0) << "no key, no stop to confirm";
  EXPECT_EQ(console.screen().row_text(2).substr(0, 8), "Remember");
}

// The printer is looked at every quarter of a second while no key comes:
// five looks, four waits of 250 ms between them.
TEST_F(PrintRunTest, PrinterIsLookedAtEveryQuarterSecondUntilTheKey) {
  console.init_console();
  prepare_print_run("N", feature_of(""), channel);
  device.fail_watch(5, device::DeviceFailure::FAULT);
  ASSERT_TRUE(program_end_of([&] {
                run_print_test(text_of({"a"}), feature_of(""), 1, channel, console, clock);
              }).has_value());
  EXPECT_EQ(device.watch_count(), 5);
  EXPECT_EQ(terminal.waited_for_nothing_ms(), 4 * 250);
}

// The stop is confirmed once, after the key and the clock's reading: the
// time the device takes for it is in no figure.
TEST_F(PrintRunTest, StopIsConfirmedOnceAfterTheStopReading) {
  const RunResult result = run(text_of({"a"}), feature_of(""), "N");
  EXPECT_EQ(clock.confirms_at_reading, (std::vector<int>{0, 0}));
  EXPECT_EQ(device.confirm_stop_count(), 1);
  EXPECT_EQ(result.elapsed_seconds, 90.25f);
}

// A printer its system says cannot print, when the key comes: the run ends
// with the failure and the device's row, and gives no result.
TEST_F(PrintRunTest, PrinterThatCannotPrintAtTheKeyEndsTheRun) {
  console.init_console();
  prepare_print_run("N", feature_of(""), channel);
  device.fail_confirm_stop(device::DeviceFailure::TIMEOUT);
  device.set_failure_row("The printer reports paused");
  terminal.type("x");
  std::optional<RunResult> result;
  const auto ended = program_end_of(
      [&] { result = run_print_test(text_of({"a"}), feature_of(""), 1, channel, console, clock); });
  ASSERT_TRUE(ended.has_value());
  EXPECT_FALSE(result.has_value());
  EXPECT_EQ(ended->code, ErrorCode::DEVICE_TIMEOUT);
  EXPECT_EQ(ended->where.segment, SEGMENT_PRINTRUN);
  EXPECT_EQ(ended->where.offset, 0x0005);
  EXPECT_EQ(ended->detail, "The printer reports paused");
  EXPECT_EQ(clock.bytes_at_reading.size(), 2u) << "the key had stopped the clock";
  EXPECT_EQ(device.confirm_stop_count(), 1);
  EXPECT_FALSE(terminal.has_input()) << "the key was taken";
}

TEST_F(PrintRunTest, PrinterFailureEndsTheRunBeforeTheClockStops) {
  prepare_print_run("Y", feature_of(""), channel);
  device.fail_write(5, device::DeviceFailure::OUT_OF_PAPER);
  terminal.type("x");
  const auto ended = program_end_of([&] {
    run_print_test(text_of({"ab\f", "cd"}), feature_of(""), LASER_COPIES, channel, console, clock);
  });
  ASSERT_TRUE(ended.has_value());
  EXPECT_EQ(ended->code, ErrorCode::OUT_OF_PAPER);
  EXPECT_EQ(device.bytes(), "ab\f\r");
  EXPECT_EQ(clock.bytes_at_reading.size(), 1u);
  EXPECT_TRUE(terminal.has_input()) << "no key wait";
}

// A printer whose looks wait as a print server slow to answer does: the
// key comes during the look, which asks the look breaker meanwhile.
class SlowLookDevice final : public device::PrinterDevice {
 public:
  SlowLookDevice(platform::FakeTerminal& terminal, const WitnessClock& clock)
      : terminal_(terminal), clock_(clock) {}
  std::optional<device::DeviceFailure> open() override { return device_.open(); }
  std::optional<device::DeviceFailure> write_bytes(std::string_view bytes) override {
    return device_.write_bytes(bytes);
  }
  std::optional<device::DeviceFailure> flush() override { return device_.flush(); }
  std::optional<device::DeviceFailure> drain() override { return device_.drain(); }
  void close() override { device_.close(); }
  // The key arrives in the second look, which ends at the breaker's word.
  std::optional<device::DeviceFailure> watch() override {
    if (++looks == 2) terminal_.type("x");
    if (device::look_broken()) readings_when_broken = clock_.bytes_at_reading.size();
    return std::nullopt;
  }

  int looks = 0;
  std::size_t readings_when_broken = 0;

 private:
  device::FakePrinterDevice device_;
  platform::FakeTerminal& terminal_;
  const WitnessClock& clock_;
};

// The clock stops in the look the key came in: read there, once, and the
// look told to end; no look nor key wait follows.
TEST_F(PrintRunTest, KeyDuringALookStopsTheClockThere) {
  SlowLookDevice slow(terminal, clock);
  PrinterChannel slow_channel(slow);
  const float run_copies = prepare_print_run("N", feature_of(""), slow_channel);
  const RunResult result =
      run_print_test(text_of({"a"}), feature_of(""), run_copies, slow_channel, console, clock);
  EXPECT_EQ(slow.looks, 2);
  EXPECT_EQ(slow.readings_when_broken, 2u) << "the start, and the stop in the look";
  EXPECT_EQ(clock.bytes_at_reading.size(), 2u);
  EXPECT_EQ(result.elapsed_seconds, 90.25f);
  EXPECT_FALSE(terminal.has_input()) << "the key was taken";
  EXPECT_FALSE(device::look_broken()) << "no breaker once the key wait is over";
}

}  // namespace
}  // namespace kveltar

// Slow printers end to end: a printer that keeps printing, however slowly,
// is never timed out, one that stops is, some 30 s after it stopped, and a
// stop by job control during the wait for a busy printer goes on after fg.
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/harness.h"

namespace e2e {
namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr char CRLF[] = "\r\n";
constexpr char RUN_END[] = "\a\r\n";
constexpr auto NO_PROGRESS_TIMEOUT = 30s;

// A test text of lines of 60 characters, without page breaks.
std::string short_text(int lines) {
  std::string text;
  for (int i = 0; i < lines; ++i) {
    std::string line = "Line " + std::to_string(i + 1) + " ";
    while (line.size() < 60) line += static_cast<char>('a' + line.size() % 26);
    text += line + CRLF;
  }
  return text + "\x1a";
}

// The bytes of a laser run of the text (its lines up to Ctrl-Z, each with a
// line end; ten copies, a copy banner after every line but the last that
// holds a page break), up to the bell's line end.
std::string laser_run_bytes(const std::string& text) {
  std::vector<std::string> lines;
  const std::string data = text.substr(0, text.find('\x1a'));
  for (std::size_t at = 0; at < data.size();) {
    const std::size_t end = data.find(CRLF, at);
    lines.push_back(data.substr(at, end - at));
    at = end + 2;
  }
  std::string bytes;
  for (int copy = 1; copy <= 10; ++copy) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      bytes += lines[i] + CRLF;
      if (i + 1 < lines.size() && lines[i].find('\f') != std::string::npos) {
        bytes += std::string(60, '*') + "[ COPY:  " + std::to_string(copy) + "  ]" + CRLF;
      }
    }
  }
  return bytes + RUN_END;
}

// Waits until the printer has printed the report's form feed, its last byte.
bool wait_for_report_printed(const EmulatedPrinter& printer, std::chrono::milliseconds timeout) {
  const auto deadline = SteadyClock::now() + timeout;
  while (!printer.bytes().ends_with("\f")) {
    if (SteadyClock::now() > deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

struct SlowCase {
  int rate;
  std::uint64_t buffer;
  bool normal_letter;  // the shipped normal-width letter; else a short text of 3 lines
};

void PrintTo(const SlowCase& slow, std::ostream* out) {
  *out << (slow.normal_letter ? "normal letter" : "short text") << " at " << slow.rate
       << " cps, buffer " << slow.buffer;
}

std::string case_name(const ::testing::TestParamInfo<SlowCase>& info) {
  return std::string(info.param.normal_letter ? "NormalLetter" : "ShortText") + "At" +
         std::to_string(info.param.rate) + "cpsBuffer" + std::to_string(info.param.buffer);
}

class SlowPrinter : public ProgramTest, public ::testing::WithParamInterface<SlowCase> {};

// A whole laser run, stopped by the automated operator at the horn: every
// byte printed, the report shown and printed, no time-out.
TEST_P(SlowPrinter, LaserRunFinishesWithEveryByte) {
  const SlowCase& slow = GetParam();
  const std::string text = slow.normal_letter ? normal_letter() : short_text(3);
  const std::string run = laser_run_bytes(text);
  const auto printing = std::chrono::seconds(run.size() / static_cast<std::size_t>(slow.rate));
  HornListener horn(dir_);
  std::vector<std::string> options = horn.emulator_options();
  options.insert(options.end(),
                 {"--rate", std::to_string(slow.rate), "--buffer", std::to_string(slow.buffer)});
  EmulatedPrinter printer(dir_, options);
  start(printer.device(), {}, text);
  reach_start_prompt("y");
  const auto started = SteadyClock::now();
  {
    Operator watcher(terminal_, horn, printing * 2 + 60s);
    terminal_.press({"Enter"});
    EXPECT_TRUE(watcher.printer_seconds()) << "no horn\n" << terminal_.snapshot().dump();
  }
  const double seconds = std::chrono::duration<double>(SteadyClock::now() - started).count();
  std::printf("%s: %zu bytes in %.1f s (%.0f cps)\n", ::testing::PrintToString(slow).c_str(),
              run.size(), seconds, static_cast<double>(run.size()) / seconds);
  ASSERT_TRUE(terminal_.wait_for_text("Hit any key to continue . . . ", 60s))
      << terminal_.snapshot().dump();
  ASSERT_TRUE(wait_for_report_printed(printer, 60s)) << printer.bytes().size() << " bytes printed";
  EXPECT_TRUE(printer.bytes().starts_with(run)) << printer.bytes().size() << " bytes printed";
  terminal_.press({"Space"});
  EXPECT_EQ(terminal_.wait_for_exit(), EXIT_NORMAL);
}

// The short text's run takes some 37 s at 50 cps, longer than the time-out:
// run with every test. The letter's runs (some 40 KB) take 80 s at 500 cps
// and up to 15 minutes at 50: the slower ones are run by hand.
INSTANTIATE_TEST_SUITE_P(Rates, SlowPrinter,
                         ::testing::Values(SlowCase{50, 0, false}, SlowCase{500, 0, true}),
                         case_name);
INSTANTIATE_TEST_SUITE_P(DISABLED_SlowRates, SlowPrinter,
                         ::testing::Values(SlowCase{200, 0, true}, SlowCase{100, 0, true},
                                           SlowCase{50, 0, true}),
                         case_name);

// The waits of a program run on a slow printer.
class SlowPrinterWait : public ProgramTest {};

// A printer that has printed slowly for a while and then stops is timed out
// some 30 s after the last byte it took. The program sees a pseudo-terminal
// printer's progress only through its own writes, and the line holds a
// writer back until its reader has nearly emptied the line's buffer, which
// holds more than the 2,000 bytes this printer takes: the printer can take
// up to all of them, 10 s at its 200 cps, after the program's last write
// went through, so the time-out can come that much sooner after the last byte.
TEST_F(SlowPrinterWait, SlowPrinterThatStopsTimesOutAbout30SecondsLater) {
  constexpr auto HIDDEN_BY_THE_LINE = std::chrono::milliseconds(2000 * 1000 / 200);
  EmulatedPrinter printer(dir_, {"--rate", "200", "--stop-after", "2000"});
  start(printer.device(), {}, normal_letter());
  reach_start_prompt("y");
  terminal_.press({"Enter"});
  ASSERT_TRUE(printer.wait_for_bytes(2000, 30s));
  const auto stopped = SteadyClock::now();
  ASSERT_TRUE(terminal_.wait_for_text(EXIT_PROMPT, 90s)) << terminal_.snapshot().dump();
  const auto waited = SteadyClock::now() - stopped;
  std::printf("timed out %.1f s after the printer took its last byte\n",
              std::chrono::duration<double>(waited).count());
  EXPECT_GE(waited, NO_PROGRESS_TIMEOUT - 5s - HIDDEN_BY_THE_LINE);
  EXPECT_LE(waited, NO_PROGRESS_TIMEOUT + 15s);
  EXPECT_EQ(terminal_.snapshot().row(15), fatal_message_row("Device timeout", "4000:0002"))
      << terminal_.snapshot().dump();
  EXPECT_EQ(printer.bytes(), laser_run_bytes(normal_letter()).substr(0, 2000));
  EXPECT_EQ(terminal_.answer_exit_prompt(), EXIT_FATAL);
}

// The program stopped from its shell (kill -TSTP) for 35 s while it waits
// for a busy printer, then fg: the wait goes on, every byte is printed and
// the run ends with its report.
TEST_F(SlowPrinterWait, StopLongerThanTheTimeOutDuringAPrintersWaitGoesOnAfterFg) {
  const std::string text = short_text(20);
  HornListener horn(dir_);
  std::vector<std::string> options = horn.emulator_options();
  options.insert(options.end(), {"--rate", "1000"});
  EmulatedPrinter printer(dir_, options);
  dir_.write("KVELTARN.ASC", text);
  terminal_.start_shell(dir_, {{"LPT1", printer.device()}});
  ASSERT_TRUE(terminal_.wait_until([](const Snapshot& s) { return s.row(1) == "$"; }))
      << terminal_.snapshot().dump();
  terminal_.type(shell_quote(KVELTAR_BINARY));
  terminal_.press({"Enter"});
  ASSERT_TRUE(terminal_.wait_for_text("Select printer speed test data file: "))
      << terminal_.snapshot().dump();
  e2e::reach_start_prompt(terminal_, "y");
  Operator watcher(terminal_, horn, 120s);
  terminal_.press({"Enter"});
  ASSERT_TRUE(printer.wait_for_bytes(2000));
  terminal_.signal_program(SIGTSTP);
  ASSERT_TRUE(terminal_.wait_for_text("Stopped", 10s)) << terminal_.snapshot().dump();
  const std::size_t printed_at_stop = printer.bytes().size();
  std::printf("stopped with %zu bytes printed\n", printed_at_stop);
  // The stop itself is what is tested: it lasts longer than the time-out.
  std::this_thread::sleep_for(NO_PROGRESS_TIMEOUT + 5s);
  terminal_.type("fg");
  terminal_.press({"Enter"});
  EXPECT_TRUE(watcher.printer_seconds()) << "no horn\n" << terminal_.snapshot().dump();
  ASSERT_TRUE(terminal_.wait_for_text("Hit any key to continue . . . ", 30s))
      << terminal_.snapshot().dump();
  ASSERT_TRUE(wait_for_report_printed(printer, 30s)) << printer.bytes().size() << " bytes printed";
  const std::string run = laser_run_bytes(text);
  EXPECT_LT(printed_at_stop, run.size()) << "the printer was still busy at the stop";
  EXPECT_TRUE(printer.bytes().starts_with(run)) << printer.bytes().size() << " bytes printed";
  terminal_.press({"Space"});
  EXPECT_TRUE(terminal_.wait_until([](const Snapshot& s) { return s.row(s.cursor_row) == "$"; }))
      << terminal_.snapshot().dump();
}

}  // namespace
}  // namespace e2e

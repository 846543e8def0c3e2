// Tests of the test driver: whole dialogues against fakes (a scripted
// terminal, an in-memory printer and data files, a scripted clock).
#include "control/measurement_driver.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "printrun/printer_channel.h"
#include "testing/fake_data_file.h"
#include "testing/fake_printer_device.h"
#include "testing/fake_terminal.h"
#include "testing/scripted_clock.h"
#include "testing/throwing_program_end.h"

namespace kveltar {
namespace {

const std::string CRLF = "\r\n";
const std::string END_KEY = "\x1b[F";
// A normal letter of three lines, the second a page of its own.
const std::string LETTER = "Dear Sir,\r\n\fPage two\r\nYours\r\n";

// The copy banner as printed after a line with a page break.
std::string banner(int copy) {
  return std::string(60, '*') + "[ COPY:  " + std::to_string(copy) + "  ]";
}

// How many times the text stands in the bytes.
int count_of(const std::string& bytes, const std::string& text) {
  int count = 0;
  for (std::size_t at = 0; (at = bytes.find(text, at)) != std::string::npos; at += text.size())
    ++count;
  return count;
}

class MeasurementDialogue : public ::testing::Test {
 protected:
  MeasurementDialogue() { files.add_file(NORMAL_DATA_FILE, LETTER); }

  // Types the keys, each a chunk of its own, and runs the whole measurement; how it ended.
  ProgramEnded run(const std::vector<std::string>& keys) {
    for (const std::string& key : keys) terminal.type(key);
    const std::optional<ProgramEnded> ended =
        program_end_of([&] { run_printer_test(console, channel, files, clock); });
    EXPECT_FALSE(terminal.has_input()) << "keys left over";
    return ended.value_or(ProgramEnded{ProgramEnded::Kind::NORMAL});
  }

  // The answers up to the capture screen: the letter, the printer, the laser answer.
  static std::vector<std::string> answers(const std::string& menu, const std::string& laser) {
    return {menu + "\r", "Quillwright QX-9\r", laser + "\r"};
  }

  // Appends keys to a dialogue.
  static std::vector<std::string> then(std::vector<std::string> keys,
                                       const std::vector<std::string>& more) {
    keys.insert(keys.end(), more.begin(), more.end());
    return keys;
  }

  // The screen's rows that hold the text.
  int rows_with(const std::string& text) const {
    int rows = 0;
    for (int row = 1; row <= 25; ++row)
      rows += console.screen().row_text(row).find(text) != std::string::npos;
    return rows;
  }

  platform::FakeTerminal terminal;
  Console console{terminal};
  device::FakePrinterDevice device;
  PrinterChannel channel{device};
  platform::FakeFileSystem files;
  // The title bar's date, then the start and the stop of the run: 150.50 s.
  platform::ScriptedClock clock{{{10, 0, 0, 0}}, {{10, 0, 0, 0}}, {{10, 2, 30, 50}}};
};

TEST_F(MeasurementDialogue, OrdinaryRunWithAFeaturePrintsTheLetterOnceThenTheReport) {
  // The feature: Esc, E (emphasized), then End and its description; Enter
  // starts the run, a key stops it, a key ends the program.
  const ProgramEnded ended =
      run(then(answers("1", "n"), {"\x1b", "E", END_KEY, "Bold\r", "\r", "x", "y"}));
  EXPECT_EQ(ended.kind, ProgramEnded::Kind::NORMAL);
  const std::string sequence =
      "\x1b"
      "E";
  const std::string sent = device.bytes();
  EXPECT_TRUE(sent.starts_with(sequence + sequence + "Dear Sir," + CRLF + sequence + "\fPage two" +
                               CRLF + sequence + "Yours" + CRLF + "\a" + CRLF))
      << sent;
  EXPECT_EQ(count_of(sent, "Dear Sir,"), 1);
  EXPECT_EQ(count_of(sent, "COPY:"), 0);
  for (const char* report_line :
       {"Quillwright QX-9", "Special feature: [Bold]", "[ 27 ][ 69 ]", "150.50 seconds.",
        "for   18 characters.", "for    3 lines.", "for    1 pages of text."}) {
    EXPECT_EQ(count_of(sent, report_line), 1) << report_line;
  }
  EXPECT_TRUE(sent.ends_with("\f")) << sent;
  // The last screen is the blank blue one.
  EXPECT_EQ(rows_with("Hit any key"), 0);
}

TEST_F(MeasurementDialogue, LaserRunPrintsTenCopiesWithBannersAndCountsThemInTheReport) {
  const ProgramEnded ended = run(then(answers("1", "Y"), {END_KEY, "\r", "x", "y"}));
  EXPECT_EQ(ended.kind, ProgramEnded::Kind::NORMAL);
  const std::string sent = device.bytes();
  std::string copies;
  for (int copy = 1; copy <= 10; ++copy) {
    copies += "Dear Sir," + CRLF + "\fPage two" + CRLF + banner(copy) + CRLF + "Yours" + CRLF;
  }
  EXPECT_TRUE(sent.starts_with(copies + "\a" + CRLF)) << sent;
  for (const char* report_line : {"Special feature: [None]", "for  180 characters.",
                                  "for   30 lines.", "for   10 pages of text."}) {
    EXPECT_EQ(count_of(sent, report_line), 1) << report_line;
  }
}

TEST_F(MeasurementDialogue, MissingDataFileEndsTheProgramBeforeThePrinterIsOpened) {
  // Only the normal letter is there; the wide one is asked for.
  const ProgramEnded ended = run({"2\r"});
  EXPECT_EQ(ended.kind, ProgramEnded::Kind::FATAL);
  EXPECT_EQ(ended.code, ErrorCode::FILE_NOT_FOUND);
  EXPECT_EQ(device.open_count(), 0);
  EXPECT_EQ(files.open_files(), 0);
}

TEST_F(MeasurementDialogue, MenuAndQuestionsAskAgainUntilTheAnswerFits) {
  const ProgramEnded ended = run(
      {"3\r", "\r", "1\r", "\r", "Quillwright QX-9\r", "maybe\r", "n\r", END_KEY, "\r", "x", "y"});
  EXPECT_EQ(ended.kind, ProgramEnded::Kind::NORMAL);
  EXPECT_EQ(count_of(device.bytes(), "Dear Sir,"), 1);
}

TEST_F(MeasurementDialogue, PrinterThatFailsAtTheFirstLineEndsTheRunWithItsMessage) {
  const struct {
    bool at_open;
    device::DeviceFailure failure;
    ErrorCode code;
  } cases[] = {
      {true, device::DeviceFailure::UNAVAILABLE, ErrorCode::DEVICE_UNAVAILABLE},
      {false, device::DeviceFailure::OUT_OF_PAPER, ErrorCode::OUT_OF_PAPER},
      {false, device::DeviceFailure::TIMEOUT, ErrorCode::DEVICE_TIMEOUT},
      {false, device::DeviceFailure::FAULT, ErrorCode::DEVICE_FAULT},
  };
  for (const auto& c : cases) {
    device::FakePrinterDevice failing;
    PrinterChannel failing_channel(failing);
    if (c.at_open) {
      failing.fail_open(c.failure);
    } else {
      failing.fail_write(1, c.failure);
    }
    platform::FakeTerminal keys;
    Console keys_console(keys);
    platform::ScriptedClock run_clock{{{10, 0, 0, 0}}};
    for (const std::string& key : then(answers("1", "n"), {END_KEY, "\r"})) keys.type(key);
    const std::optional<ProgramEnded> ended =
        program_end_of([&] { run_printer_test(keys_console, failing_channel, files, run_clock); });
    ASSERT_TRUE(ended.has_value());
    EXPECT_EQ(ended->kind, ProgramEnded::Kind::FATAL);
    EXPECT_EQ(ended->code, c.code) << static_cast<int>(c.failure);
    EXPECT_EQ(failing.bytes(), "") << static_cast<int>(c.failure);
    EXPECT_FALSE(keys.has_input());
    // The run ends before its stop: the clock was read for the title bar and the start alone.
    EXPECT_EQ(run_clock.readings(), 2u) << static_cast<int>(c.failure);
  }
}

TEST(LaserAnswer, FirstCharacterWithBitsFiveAndSevenCleared) {
  const struct {
    std::string typed;
    std::string stored;
  } cases[] = {
      {"y", "Y"},    {"Y", "Y"},    {"yes", "Y"},  {"Yellow", "Y"}, {"n", "N"},    {"No", "N"},
      {"nope", "N"}, {"\xD9", "Y"}, {"\xF9", "Y"}, {"\xCE", "N"},   {"\xEE", "N"}, {"x", ""},
      {"1", ""},     {"", ""},      {" y", ""},    {"\x19", ""},  // Ctrl-Y: the bit rule gives code
                                                                  // 25, not "Y"
  };
  for (const auto& c : cases) EXPECT_EQ(laser_answer_of(c.typed), c.stored) << c.typed;
}

}  // namespace
}  // namespace kveltar

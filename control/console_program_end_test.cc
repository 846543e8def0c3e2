// Tests of the program end: fatal layouts, break, the exit prompt, redirected output.
#include "control/console_program_end.h"

#include <stdexcept>

#include <gtest/gtest.h>

#include "console/console.h"
#include "printrun/printer_channel.h"
#include "testing/fake_printer_device.h"
#include "testing/fake_terminal.h"
#include "testing/throwing_program_end.h"

namespace kveltar {
namespace {

// What leave_process was asked for, thrown so the test regains control.
struct Left {
  int status;
};

// status_of's answer when the end asked for a key that the script did not have.
constexpr int WAITED_FOR_KEY = -2;

class ProgramEndTest : public ::testing::Test {
 protected:
  // A program end over the fakes; restore_terminal counts its calls.
  ConsoleProgramEnd make_end(EndStreams streams) {
    return ConsoleProgramEnd(
        console_, channel_, streams, [this] { ++restores_; },
        [](int status) { throw Left{status}; });
  }

  // Runs an end to its exit and returns the status.
  template <class Ending>
  int status_of(Ending ending) {
    try {
      ending();
    } catch (const Left& left) {
      return left.status;
    } catch (const std::runtime_error&) {
      return WAITED_FOR_KEY;
    }
    ADD_FAILURE() << "the end did not leave the process";
    return -1;
  }

  platform::FakeTerminal terminal_;
  Console console_{terminal_};
  device::FakePrinterDevice printer_;
  PrinterChannel channel_{printer_};
  int restores_ = 0;
};

TEST_F(ProgramEndTest, FatalErrorLayoutFromAnEmptyRow) {
  console_.init_console();
  console_.write_line("Select printer speed test data file: 1");
  console_.write_line();
  ConsoleProgramEnd end = make_end({true, true});
  // Keys typed before the prompt are emptied: the prompt waits for a new one.
  terminal_.type("x");
  terminal_.type("y");
  EXPECT_EQ(status_of([&] {
              end.fatal(ErrorCode::FILE_NOT_FOUND, {0x2000, 0x0001}, {});
            }),
            WAITED_FOR_KEY);
  EXPECT_FALSE(terminal_.has_input());
  const Screen& screen = console_.screen();
  // The cursor stood at the start of row 3: one empty row, the message, an
  // empty row, the prompt with the cursor behind it.
  EXPECT_EQ(screen.row_text(3), std::string(80, ' '));
  EXPECT_EQ(screen.row_text(4).substr(0, 55),
            "File not found in module KVELTAR  at address 2000:0001 ");
  EXPECT_EQ(screen.row_text(5), std::string(80, ' '));
  EXPECT_EQ(screen.row_text(6).substr(0, 32), "Hit any key to return to system ");
  EXPECT_EQ(screen.cursor_row(), 6);
  EXPECT_EQ(screen.cursor_column(), 32);
  // The texts keep the colours the cells already had.
  EXPECT_EQ(screen.cell(4, 1).attribute, 0x1F);
  // The printer is released before the operator is asked.
  EXPECT_EQ(printer_.close_count(), 1);
}

TEST_F(ProgramEndTest, RedirectedStreamsAskNoKey) {
  console_.init_console();
  ConsoleProgramEnd end = make_end({false, true});
  // No key is scripted: asking for one would throw from the fake terminal.
  EXPECT_EQ(status_of([&] {
              end.fatal(ErrorCode::DEVICE_TIMEOUT, {0x4000, 0x0002}, {});
            }),
            EXIT_FATAL);
  EXPECT_EQ(console_.screen().row_text(2).substr(0, 14), "Device timeout");
  EXPECT_EQ(console_.screen().row_text(4), std::string(80, ' '));
  EXPECT_EQ(restores_, 1);
}

TEST_F(ProgramEndTest, BreakWritesBehindTheTypedText) {
  console_.init_console();
  console_.write_text("Please specify printer make and model: Abc");
  ConsoleProgramEnd end = make_end({true, true});
  EXPECT_EQ(status_of([&] { end.break_out(); }), WAITED_FOR_KEY);
  EXPECT_EQ(console_.screen().row_text(1).substr(0, 49),
            "Please specify printer make and model: Abc*Break*");
  EXPECT_EQ(console_.screen().row_text(2).substr(0, 31), "Hit any key to return to system");
}

TEST_F(ProgramEndTest, NormalEndWritesNothing) {
  console_.init_console();
  ConsoleProgramEnd end = make_end({true, true});
  EXPECT_EQ(status_of([&] { end.normal(); }), EXIT_NORMAL);
  for (int row = 1; row <= 25; ++row)
    EXPECT_EQ(console_.screen().row_text(row), std::string(80, ' '));
  EXPECT_EQ(printer_.close_count(), 1);
  EXPECT_EQ(restores_, 1);
}

// Bytes the printer never took are never dropped silently: the end that
// finds them is a failure of its own, after whatever the end had to say,
// with the exit prompt and the failure's exit status.
TEST_F(ProgramEndTest, PrinterThatHasNotTakenEverythingFailsTheEnd) {
  const std::string undelivered = "Device timeout in module KVELTAR  at address 1000:0301";
  const struct {
    const char* name;
    std::function<void(ConsoleProgramEnd&)> ending;
    std::vector<std::string> rows;  // from row 1 on, up to the exit prompt's row
  } cases[] = {
      {"normal end", [](ConsoleProgramEnd& end) { end.normal(); }, {"", undelivered, ""}},
      {"break", [](ConsoleProgramEnd& end) { end.break_out(); }, {"*Break*", undelivered, ""}},
      {"fatal error",
       [](ConsoleProgramEnd& end) {
         end.fatal(ErrorCode::DIVISION_BY_ZERO, {0x5000, 0x0004}, {});
       },
       {"", "Division by zero in module KVELTAR  at address 5000:0004", "", undelivered, ""}},
  };
  for (const bool asks : {true, false}) {
    for (const auto& test : cases) {
      platform::FakeTerminal terminal;
      Console console(terminal);
      console.init_console();
      device::FakePrinterDevice printer;
      PrinterChannel channel(printer);
      channel.print_item("sent");
      printer.fail_drain(device::DeviceFailure::TIMEOUT);
      ConsoleProgramEnd end(
          console, channel, {asks, true}, [] {}, [](int status) { throw Left{status}; });
      EXPECT_EQ(status_of([&] { test.ending(end); }), asks ? WAITED_FOR_KEY : EXIT_FATAL)
          << test.name;
      std::vector<std::string> rows = test.rows;
      rows.push_back(asks ? "Hit any key to return to system" : "");
      for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string row = console.screen().row_text(1 + static_cast<int>(i));
        EXPECT_EQ(row.substr(0, rows[i].size() + 1), rows[i] + " ")
            << test.name << ", row " << 1 + i;
      }
      EXPECT_EQ(printer.drain_count(), 1) << test.name;
      EXPECT_EQ(printer.close_count(), 1) << test.name;
    }
  }
}

// A printer's row saying what failed follows the message row, laid out as
// the row of bytes never taken: after the failure that stopped the program
// and after one met at the end.
TEST_F(ProgramEndTest, PrinterFailureRowFollowsItsMessage) {
  const std::string row = "No such printer: ipp://localhost:631/printers/x";
  const struct {
    const char* name;
    bool fails_open;  // else the wait at the end fails
    std::vector<std::string> rows;
  } cases[] = {
      {"open",
       true,
       {"", "Device unavailable in module KVELTAR  at address 4000:0001", "", row, "",
        "Hit any key to return to system"}},
      {"end",
       false,
       {"", "Device timeout in module KVELTAR  at address 1000:0301", "", row, "",
        "Hit any key to return to system"}},
  };
  for (const auto& test : cases) {
    platform::FakeTerminal terminal;
    Console console(terminal);
    console.init_console();
    device::FakePrinterDevice printer;
    printer.set_failure_row(row);
    PrinterChannel channel(printer);
    if (test.fails_open) {
      printer.fail_open(device::DeviceFailure::UNAVAILABLE);
    } else {
      channel.print_item("sent");
      printer.fail_drain(device::DeviceFailure::TIMEOUT);
    }
    ConsoleProgramEnd end(
        console, channel, {true, true}, [] {}, [](int status) { throw Left{status}; });
    ProgramEnd* const previous = install_program_end(&end);
    const int status = status_of([&] {
      if (test.fails_open) channel.print_item("x");
      end.normal();
    });
    install_program_end(previous);
    EXPECT_EQ(status, WAITED_FOR_KEY) << test.name;
    for (std::size_t i = 0; i < test.rows.size(); ++i) {
      const std::string shown = console.screen().row_text(1 + static_cast<int>(i));
      EXPECT_EQ(shown.substr(0, test.rows[i].size() + 1), test.rows[i] + " ")
          << test.name << ", row " << 1 + i;
    }
  }
}

// A failure's own row saying what failed follows its message as the
// printer's row does; a printer's row, when there is one too, comes after it.
TEST_F(ProgramEndTest, FailureDetailRowFollowsItsMessage) {
  const std::string message = "File not found in module KVELTAR  at address 2000:0001";
  const std::string detail = "KVELTARN.ASC is neither in /home/ann nor in /usr/share/kveltar";
  const std::string printer_row = "No such printer: ipp://localhost:631/printers/x";
  const struct {
    const char* name;
    std::string printer_row;
    std::vector<std::string> rows;
  } cases[] = {
      {"alone", "", {"", message, "", detail, "", "Hit any key to return to system"}},
      {"with the printer's",
       printer_row,
       {"", message, "", detail, "", printer_row, "", "Hit any key to return to system"}},
  };
  for (const auto& test : cases) {
    platform::FakeTerminal terminal;
    Console console(terminal);
    console.init_console();
    device::FakePrinterDevice printer;
    PrinterChannel channel(printer);
    if (!test.printer_row.empty()) {
      printer.set_failure_row(test.printer_row);
      printer.fail_open(device::DeviceFailure::UNAVAILABLE);
      EXPECT_TRUE(program_end_of([&] { channel.print_item("x"); })) << test.name;
    }
    ConsoleProgramEnd end(
        console, channel, {true, true}, [] {}, [](int status) { throw Left{status}; });
    EXPECT_EQ(status_of([&] {
                end.fatal(ErrorCode::FILE_NOT_FOUND, {0x2000, 0x0001}, detail);
              }),
              WAITED_FOR_KEY)
        << test.name;
    for (std::size_t i = 0; i < test.rows.size(); ++i) {
      const std::string shown = console.screen().row_text(1 + static_cast<int>(i));
      EXPECT_EQ(shown.substr(0, test.rows[i].size() + 1), test.rows[i] + " ")
          << test.name << ", row " << 1 + i;
    }
  }
}

TEST_F(ProgramEndTest, PrinterThatHasTakenEverythingEndsNormally) {
  console_.init_console();
  channel_.print_item("sent");
  ConsoleProgramEnd end = make_end({true, true});
  EXPECT_EQ(status_of([&] { end.normal(); }), EXIT_NORMAL);
  EXPECT_EQ(printer_.drain_count(), 1);
  EXPECT_EQ(printer_.close_count(), 1);
}

}  // namespace
}  // namespace kveltar

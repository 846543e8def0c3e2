// Tests of the printer channel: framing, widths, failures.
#include "printrun/printer_channel.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "testing/fake_printer_device.h"
#include "testing/throwing_program_end.h"

namespace kveltar {

namespace {

using device::DeviceFailure;
using device::FakePrinterDevice;

const std::string CRLF = "\r\n";

// n copies of one character.
std::string run_of(std::size_t n, char c = 'x') { return std::string(n, c); }

struct ChannelCase {
  const char* name;
  std::function<void(PrinterChannel&)> statements;
  std::string wire;  // the bytes the printer receives
  int column;        // the column afterwards
};

TEST(PrinterChannel, ByteStreamAndColumn) {
  const ChannelCase cases[] = {
      {"width 255 never breaks and the column wraps",
       [](PrinterChannel& c) {
         c.set_width(255);
         c.print_item(run_of(300));
       },
       run_of(300), 300 - 256},
      {"width 255, 256 printable bytes bring the column back to 0",
       [](PrinterChannel& c) {
         c.set_width(255);
         c.print_item(run_of(256));
       },
       run_of(256), 0},
      {"80 at column 0 then a line end leaves an empty line",
       [](PrinterChannel& c) {
         c.print_item(run_of(80));
         c.end_line();
       },
       run_of(80) + CRLF + CRLF, 0},
      {"60 at column 31 starts a new line first",
       [](PrinterChannel& c) {
         c.print_item(run_of(31, 'a'));
         c.print_item(run_of(60, 'b'));
       },
       run_of(31, 'a') + CRLF + run_of(60, 'b'), 60},
      {"an item that just fits is not moved",
       [](PrinterChannel& c) {
         c.print_item(run_of(30, 'a'));
         c.print_item(run_of(50, 'b'));
       },
       run_of(30, 'a') + run_of(50, 'b') + CRLF, 0},
      {"100 at column 0 is broken after the 80th byte",
       [](PrinterChannel& c) { c.print_item(run_of(100)); }, run_of(80) + CRLF + run_of(20), 20},
      {"formatted output has no item check",
       [](PrinterChannel& c) {
         c.print_item(run_of(31, 'a'));
         c.print_formatted(run_of(60, 'b'));
       },
       run_of(31, 'a') + run_of(49, 'b') + CRLF + run_of(11, 'b'), 11},
      {"a CR inside an item gets its LF and resets the column",
       [](PrinterChannel& c) { c.print_item("ab\rcd"); }, "ab\r\ncd", 2},
      {"CR LF inside an item goes out as 13, 10, 10",
       [](PrinterChannel& c) { c.print_item("ab\r\ncd"); }, "ab\r\n\ncd", 2},
      {"an LF inside an item goes out and keeps the column",
       [](PrinterChannel& c) { c.print_item("ab\ncd"); }, "ab\ncd", 4},
      {"an item ending in CR, then a line end",
       [](PrinterChannel& c) {
         c.print_item("ab\r");
         c.end_line();
       },
       "ab\r\n\r\n", 0},
      {"an item's LF right after a line end still goes out",
       [](PrinterChannel& c) {
         c.end_line();
         c.print_item("\n");
       },
       "\r\n\n", 0},
      {"FF, BEL, TAB, ESC, NUL and 26 pass and keep the column",
       [](PrinterChannel& c) { c.print_item(std::string("ab\f\a\t\x1b\0\x1a", 8)); },
       std::string("ab\f\a\t\x1b\0\x1a", 8), 2},
      {"a backspace moves back, never below 0", [](PrinterChannel& c) { c.print_item("\b\bab\b"); },
       "\b\bab\b", 1},
      {"a backspace makes room before the width break",
       [](PrinterChannel& c) { c.print_item(run_of(79) + "\bxy"); }, run_of(79) + "\bxy" + CRLF, 0},
      {"bytes 128 to 255 are printable",
       [](PrinterChannel& c) { c.print_item(run_of(81, '\xc4')); },
       run_of(80, '\xc4') + CRLF + "\xc4", 1},
      {"width 1 breaks after every printable byte",
       [](PrinterChannel& c) {
         c.set_width(1);
         c.print_item("abc");
       },
       "a\r\nb\r\nc\r\n", 0},
      {"a number item is its text and a space",
       [](PrinterChannel& c) {
         c.print_number(1);
         c.print_number(10);
         c.print_number(-3);
       },
       " 1  10 -3 ", 10},
      {"the number's spaces count in the item check",
       [](PrinterChannel& c) {
         c.print_item(run_of(77));
         c.print_number(10);
       },
       run_of(77) + CRLF + " 10 ", 4},
      {"a number that fits exactly is followed by the width break",
       [](PrinterChannel& c) {
         c.print_item(run_of(76));
         c.print_number(10);
       },
       run_of(76) + " 10 " + CRLF, 0},
      {"the column carries over a change of width",
       [](PrinterChannel& c) {
         c.set_width(255);
         c.print_item(run_of(100));
         c.set_width(80);
         c.print_item("y");
       },
       run_of(100) + CRLF + "y", 1},
      {"an empty item sends nothing",
       [](PrinterChannel& c) {
         c.print_item("");
         c.print_formatted("");
       },
       "", 0},
      {"a line end alone", [](PrinterChannel& c) { c.end_line(); }, CRLF, 0},
      // Once the device is open, printable runs that reach no break are taken whole.
      {"open, width 255: 300 printable bytes wrap the column",
       [](PrinterChannel& c) {
         c.end_line();
         c.set_width(255);
         c.print_item(run_of(300));
       },
       CRLF + run_of(300), 300 - 256},
      {"open: 79 bytes stay whole, the 80th byte breaks the line",
       [](PrinterChannel& c) {
         c.end_line();
         c.print_item(run_of(79));
         c.print_formatted("yz");
       },
       CRLF + run_of(79) + "y" + CRLF + "z", 1},
      {"open: an item that ends exactly at the width is followed by the break",
       [](PrinterChannel& c) {
         c.end_line();
         c.print_item(run_of(80));
       },
       CRLF + run_of(80) + CRLF, 0},
      {"open: a run with a CR or a backspace keeps the byte rules",
       [](PrinterChannel& c) {
         c.end_line();
         c.print_item("ab\rcd");
         c.print_item("e\bf");
       },
       CRLF + "ab\r\ncde\bf", 3},
      {"open: a CR, then a printable run, then a line end: 13, 10 each",
       [](PrinterChannel& c) {
         c.end_line();
         c.print_item("\r");
         c.print_item("ab");
         c.end_line();
       },
       CRLF + "\r\nab" + CRLF, 0},
  };
  for (const ChannelCase& test : cases) {
    FakePrinterDevice device;
    PrinterChannel channel(device);
    test.statements(channel);
    channel.flush();  // a last statement without a line end
    EXPECT_EQ(device.bytes(), test.wire) << test.name;
    EXPECT_EQ(channel.column(), test.column) << test.name;
    EXPECT_EQ(device.writes_while_closed(), 0) << test.name;
  }
}

TEST(PrinterChannel, DeviceOpensAtTheFirstByteOnly) {
  FakePrinterDevice device;
  PrinterChannel channel(device);
  channel.set_width(255);
  channel.set_width(80);
  channel.print_item("");
  EXPECT_EQ(device.open_count(), 0);
  channel.print_item("a");
  channel.end_line();
  channel.print_number(5);
  EXPECT_EQ(device.open_count(), 1);
  EXPECT_EQ(device.close_count(), 0);
}

struct WriteCase {
  const char* name;
  std::function<void(PrinterChannel&)> statements;
  std::vector<std::string> writes;  // the device's writes, one per statement
};

TEST(PrinterChannel, EachStatementIsOneDeviceWriteAtItsLineEnd) {
  const WriteCase cases[] = {
      {"items and their line end",
       [](PrinterChannel& c) {
         c.print_item("ab");
         c.print_number(7);
         c.end_line();
       },
       {"ab 7 " + CRLF}},
      {"a carriage return's line feed and a width break stay in the statement",
       [](PrinterChannel& c) {
         c.set_width(3);
         c.print_item("a\rbcd");
         c.end_line();
       },
       {"a\r\nbcd" + CRLF + CRLF}},
      {"the item check's line end closes the statement so far",
       [](PrinterChannel& c) {
         c.print_item(run_of(50));
         c.print_item(run_of(40, 'y'));
         c.end_line();
       },
       {run_of(50) + CRLF, run_of(40, 'y') + CRLF}},
      {"a statement without a line end waits for the flush",
       [](PrinterChannel& c) {
         c.print_formatted("##");
         c.print_item("\f");
         c.flush();
       },
       {"##\f"}},
      {"an empty statement writes nothing",
       [](PrinterChannel& c) {
         c.print_item("");
         c.flush();
       },
       {}},
  };
  for (const WriteCase& test : cases) {
    FakePrinterDevice device;
    PrinterChannel channel(device);
    test.statements(channel);
    EXPECT_EQ(device.writes(), test.writes) << test.name;
  }
}

TEST(PrinterChannel, FlushWaitsForTheDeviceOnceItIsOpen) {
  FakePrinterDevice device;
  device.hold_until_flush();
  PrinterChannel channel(device);
  channel.flush();
  EXPECT_EQ(device.open_count(), 0) << "nothing sent: nothing opened";
  EXPECT_EQ(device.flush_count(), 0);
  channel.print_item("ab");
  channel.end_line();
  EXPECT_EQ(device.bytes(), "") << "the device still holds them";
  channel.flush();
  EXPECT_EQ(device.flush_count(), 1);
  EXPECT_EQ(device.bytes(), "ab" + CRLF);
}

TEST(PrinterChannel, WidthOutOfRangeIsAnIllegalFunctionCall) {
  FakePrinterDevice device;
  PrinterChannel channel(device);
  for (const int width : {0, -1, 256, 1000}) {
    const auto ended = program_end_of([&] { channel.set_width(width); });
    ASSERT_TRUE(ended.has_value()) << width;
    EXPECT_EQ(ended->code, ErrorCode::ILLEGAL_FUNCTION_CALL) << width;
    EXPECT_EQ(channel.width(), 80) << width;
  }
  for (const int width : {1, 255}) {
    EXPECT_FALSE(program_end_of([&] { channel.set_width(width); }).has_value()) << width;
  }
  EXPECT_EQ(device.open_count(), 0);
}

const struct {
  DeviceFailure failure;
  ErrorCode code;
} FAILURE_CASES[] = {
    {DeviceFailure::UNAVAILABLE, ErrorCode::DEVICE_UNAVAILABLE},
    {DeviceFailure::TIMEOUT, ErrorCode::DEVICE_TIMEOUT},
    {DeviceFailure::OUT_OF_PAPER, ErrorCode::OUT_OF_PAPER},
    {DeviceFailure::FAULT, ErrorCode::DEVICE_FAULT},
    {DeviceFailure::IO_ERROR, ErrorCode::DEVICE_IO_ERROR},
};

TEST(PrinterChannel, FailedOpenEndsTheProgramBeforeAnyWrite) {
  for (const auto& test : FAILURE_CASES) {
    FakePrinterDevice device;
    device.fail_open(test.failure);
    PrinterChannel channel(device);
    const auto ended = program_end_of([&] { channel.print_item("abc"); });
    ASSERT_TRUE(ended.has_value());
    EXPECT_EQ(ended->kind, ProgramEnded::Kind::FATAL);
    EXPECT_EQ(ended->code, test.code);
    EXPECT_EQ(ended->where.segment, SEGMENT_PRINTRUN);
    EXPECT_EQ(device.bytes(), "");
  }
}

TEST(PrinterChannel, FailedWriteKeepsWhatWasSentAndStops) {
  for (const auto& test : FAILURE_CASES) {
    FakePrinterDevice device;
    device.fail_write(3, test.failure);
    PrinterChannel channel(device);
    const auto ended = program_end_of([&] {
      channel.print_item("ab\rcd");
      channel.end_line();
    });
    ASSERT_TRUE(ended.has_value());
    EXPECT_EQ(ended->code, test.code);
    EXPECT_EQ(device.bytes(), "ab");
  }
}

TEST(PrinterChannel, FailureOfTheAddedLineFeedIsReported) {
  FakePrinterDevice device;
  device.fail_write(2, DeviceFailure::OUT_OF_PAPER);
  PrinterChannel channel(device);
  const auto ended = program_end_of([&] { channel.end_line(); });
  ASSERT_TRUE(ended.has_value());
  EXPECT_EQ(ended->code, ErrorCode::OUT_OF_PAPER);
  EXPECT_EQ(device.bytes(), "\r");
}

TEST(PrinterChannel, DrainWaitsForTheDeviceAndAStallIsFatal) {
  for (const auto& test : FAILURE_CASES) {
    FakePrinterDevice device;
    device.fail_drain(test.failure);
    PrinterChannel channel(device);
    channel.print_item("ab");
    const auto ended = program_end_of([&] { channel.drain(); });
    ASSERT_TRUE(ended.has_value());
    EXPECT_EQ(ended->code, test.code);
    EXPECT_EQ(ended->where.segment, SEGMENT_PRINTRUN);
    EXPECT_EQ(ended->where.offset, 0x0004);
    EXPECT_EQ(device.bytes_at_drain(), 2);
  }
}

// While the program waits for the operator, and once the key has stopped
// the clock: a printer that has failed since its last byte ends the program
// with the failure's message, and the end does not wait for it again.
TEST(PrinterChannel, LooksAtTheOpenDeviceEndTheProgramOnAFailure) {
  struct Look {
    const char* name;
    void (*arm)(FakePrinterDevice&, DeviceFailure);
    void (*call)(PrinterChannel&);
    int (*count)(const FakePrinterDevice&);
  };
  const Look looks[] = {
      {"watch",
       [](FakePrinterDevice& device, DeviceFailure failure) { device.fail_watch(1, failure); },
       [](PrinterChannel& channel) { channel.watch(); },
       [](const FakePrinterDevice& device) { return device.watch_count(); }},
      {"confirm_stop",
       [](FakePrinterDevice& device, DeviceFailure failure) { device.fail_confirm_stop(failure); },
       [](PrinterChannel& channel) { channel.confirm_stop(); },
       [](const FakePrinterDevice& device) { return device.confirm_stop_count(); }},
  };
  for (const Look& look : looks) {
    for (const auto& test : FAILURE_CASES) {
      FakePrinterDevice device;
      look.arm(device, test.failure);
      device.set_failure_row("the printer's row");
      PrinterChannel channel(device);
      EXPECT_FALSE(program_end_of([&] { look.call(channel); }))
          << look.name << ": nothing sent, nothing to look at";
      EXPECT_EQ(look.count(device), 0) << look.name;
      channel.print_item("ab");
      channel.flush();
      const auto ended = program_end_of([&] { look.call(channel); });
      ASSERT_TRUE(ended.has_value()) << look.name;
      EXPECT_EQ(ended->kind, ProgramEnded::Kind::FATAL) << look.name;
      EXPECT_EQ(ended->code, test.code) << look.name;
      EXPECT_EQ(ended->where.segment, SEGMENT_PRINTRUN) << look.name;
      EXPECT_EQ(ended->where.offset, 0x0005) << look.name;
      EXPECT_EQ(ended->detail, "the printer's row") << look.name;
      EXPECT_EQ(look.count(device), 1) << look.name;
      EXPECT_EQ(channel.release(), std::nullopt) << look.name;
      EXPECT_EQ(device.drain_count(), 0) << look.name;
    }
  }
}

TEST(PrinterChannel, NothingSentIsNothingToWaitFor) {
  FakePrinterDevice device;
  device.fail_drain(DeviceFailure::TIMEOUT);
  PrinterChannel channel(device);
  EXPECT_FALSE(program_end_of([&] { channel.drain(); }).has_value());
  EXPECT_EQ(channel.release(), std::nullopt);
  EXPECT_EQ(device.drain_count(), 0);
  EXPECT_EQ(device.open_count(), 0);
}

// The program end's release: a printer that has not taken everything is an
// error; one that has failed already is not waited for again.
TEST(PrinterChannel, ReleaseWaitsUnlessThePrinterHasFailedAlready) {
  const struct {
    const char* name;
    std::function<void(FakePrinterDevice&, PrinterChannel&)> before;
    std::optional<ErrorCode> result;
    int drains;
  } cases[] = {
      {"taken", [](FakePrinterDevice&, PrinterChannel& c) { c.print_item("a"); }, std::nullopt, 1},
      {"stalled",
       [](FakePrinterDevice& d, PrinterChannel& c) {
         c.print_item("a");
         d.fail_drain(DeviceFailure::TIMEOUT);
       },
       ErrorCode::DEVICE_TIMEOUT, 1},
      {"a write failed",
       [](FakePrinterDevice& d, PrinterChannel& c) {
         d.fail_write(2, DeviceFailure::FAULT);
         d.fail_drain(DeviceFailure::TIMEOUT);
         program_end_of([&] {
           c.print_item("ab");
           c.end_line();
         });
       },
       std::nullopt, 0},
      {"the rest of the statement is refused",
       [](FakePrinterDevice& d, PrinterChannel& c) {
         d.fail_write(2, DeviceFailure::FAULT);
         c.print_item("ab");
       },
       ErrorCode::DEVICE_FAULT, 0},
      {"the report's drain failed",
       [](FakePrinterDevice& d, PrinterChannel& c) {
         c.print_item("a");
         d.fail_drain(DeviceFailure::TIMEOUT);
         program_end_of([&] { c.drain(); });
       },
       std::nullopt, 1},
  };
  for (const auto& test : cases) {
    FakePrinterDevice device;
    PrinterChannel channel(device);
    test.before(device, channel);
    EXPECT_EQ(channel.release(), test.result) << test.name;
    EXPECT_EQ(device.drain_count(), test.drains) << test.name;
    EXPECT_EQ(device.close_count(), 1) << test.name;
  }
}

}  // namespace
}  // namespace kveltar

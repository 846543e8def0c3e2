// Tests of the character printer device on pseudo-terminals and fake device files.
#include "device/character_printer_device_linux.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/lp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "device/kept_line_modes.h"
#include "platform/pseudo_terminal.h"

namespace kveltar::device {
namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds SHORT_TIMEOUT = 200ms;

using kveltar::PseudoTerminal;

// The printer's side of a pseudo-terminal, read on a thread of its own: after
// a first pause it reads pieces of at most `piece` bytes, pausing between
// them, until `wanted` bytes have come or the writer is done and a read
// finds nothing more. A writer that loses bytes so fails its test at once,
// instead of leaving the reader waiting for bytes that never come.
class LineReader {
 public:
  LineReader(const PseudoTerminal& pty, std::size_t wanted, std::chrono::milliseconds first_pause,
             std::size_t piece, std::chrono::milliseconds between)
      : thread_([this, &pty, wanted, first_pause, piece, between] {
          std::this_thread::sleep_for(first_pause);
          while (received_.size() < wanted) {
            const std::string got = pty.read(std::min(piece, wanted - received_.size()));
            if (got.empty() && writer_done_) break;
            received_ += got;
            std::this_thread::sleep_for(between);
          }
        }) {}
  ~LineReader() { finish(); }
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // Tells the reader that the writer is done, waits for it and returns what it read.
  const std::string& finish() {
    writer_done_ = true;
    if (thread_.joinable()) thread_.join();
    return received_;
  }

 private:
  std::string received_;
  std::atomic<bool> writer_done_ = false;
  std::thread thread_;
};

// Hands one byte over and waits until the device has taken it.
std::optional<DeviceFailure> write_one(PrinterDevice& device, char byte) {
  if (const auto failure = device.write_bytes(std::string_view(&byte, 1))) return failure;
  return device.flush();
}

// Writes bytes until one fails; the failure, or nothing after `limit` bytes.
std::optional<DeviceFailure> write_until_failure(PrinterDevice& device, std::size_t limit) {
  for (std::size_t i = 0; i < limit; ++i) {
    if (const auto failure = write_one(device, 'x')) return failure;
  }
  return std::nullopt;
}

TEST(CharacterPrinterDevice, EveryByteValuePassesThroughATerminalUnchanged) {
  PseudoTerminal pty;
  ASSERT_TRUE(pty.settings().c_oflag & OPOST) << "starts cooked, so raw mode is what is tested";
  CharacterPrinterDevice device(pty.slave_path());
  ASSERT_EQ(device.open(), std::nullopt);
  std::string all;
  for (int value = 0; value < 256; ++value) {
    all.push_back(static_cast<char>(value));
    ASSERT_EQ(write_one(device, static_cast<char>(value)), std::nullopt) << value;
  }
  EXPECT_EQ(pty.read(all.size()), all);
  EXPECT_EQ(pty.read(1, 50), "") << "nothing added";
}

// Waits until what the printer sent has passed the line's input: the line is
// stopped by it, or it waits there to be read. False after two seconds.
bool wait_until_line_has_taken_its_input(const std::string& slave_path) {
  const int line = open(slave_path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  bool taken = false;
  for (int look = 0; look < 2000 && !taken; ++look) {
    pollfd writable{line, POLLOUT, 0};
    int waiting = 0;
    taken = poll(&writable, 1, 0) == 0 || (ioctl(line, FIONREAD, &waiting) == 0 && waiting > 0);
    if (!taken) std::this_thread::sleep_for(1ms);
  }
  close(line);
  return taken;
}

// XOFF from the printer stops the writer until XON, as on a serial line set
// up for software flow control; a line set up without it passes both on.
TEST(CharacterPrinterDevice, LinesFlowControlStaysAsItWasSetUp) {
  for (const bool software_flow_control : {true, false}) {
    PseudoTerminal pty;
    termios modes = pty.settings();
    modes.c_iflag = software_flow_control ? (modes.c_iflag | IXON) : (modes.c_iflag & ~IXON);
    ASSERT_EQ(tcsetattr(pty.master(), TCSANOW, &modes), 0);
    CharacterPrinterDevice device(pty.slave_path(), SHORT_TIMEOUT);
    ASSERT_EQ(device.open(), std::nullopt);
    EXPECT_FALSE(pty.settings().c_oflag & OPOST);
    EXPECT_EQ((pty.settings().c_iflag & IXON) != 0, software_flow_control);
    const char xoff = '\x13';
    ASSERT_EQ(write(pty.master(), &xoff, 1), 1);
    ASSERT_TRUE(wait_until_line_has_taken_its_input(pty.slave_path()));
    const auto stopped_write = write_one(device, 'a');
    EXPECT_EQ(stopped_write,
              software_flow_control ? std::optional(DeviceFailure::TIMEOUT) : std::nullopt)
        << (software_flow_control ? "with" : "without") << " software flow control";
  }
}

TEST(CharacterPrinterDevice, TerminalGetsItsSettingsBackAtClose) {
  PseudoTerminal pty;
  const termios before = pty.settings();
  CharacterPrinterDevice device(pty.slave_path());
  ASSERT_EQ(device.open(), std::nullopt);
  EXPECT_FALSE(pty.settings().c_oflag & OPOST);
  write_one(device, 'a');
  device.close();
  const termios after = pty.settings();
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(pty.read(2), "a") << "bytes taken before the close still arrive";
}

// What the fatal-signal handler puts back while the line is open: the modes
// it had before the program made it raw.
TEST(CharacterPrinterDevice, OpenTerminalLineIsGivenBackByTheFatalSignalRestore) {
  PseudoTerminal pty;
  const termios before = pty.settings();
  CharacterPrinterDevice device(pty.slave_path());
  ASSERT_EQ(device.open(), std::nullopt);
  ASSERT_FALSE(pty.settings().c_oflag & OPOST);
  restore_kept_line_modes();
  EXPECT_EQ(pty.settings().c_iflag, before.c_iflag);
  EXPECT_EQ(pty.settings().c_oflag, before.c_oflag);
  EXPECT_EQ(pty.settings().c_lflag, before.c_lflag);
  device.close();
  // Closed, the line is no longer the handler's: a raw mode set afterwards
  // (likely through the very descriptor number the device had) stays.
  const int fd = ::open(pty.slave_path().c_str(), O_RDWR | O_NOCTTY);
  termios raw = before;
  cfmakeraw(&raw);
  tcsetattr(fd, TCSANOW, &raw);
  restore_kept_line_modes();
  EXPECT_FALSE(pty.settings().c_oflag & OPOST);
  ::close(fd);
}

TEST(CharacterPrinterDevice, WhatIsNotAnOpenableCharacterDeviceIsUnavailable) {
  char file_path[] = "/tmp/kveltar_printer_XXXXXX";
  const int file = mkstemp(file_path);
  ASSERT_GE(file, 0);
  ::close(file);
  const struct {
    std::string path;
    std::string reason;
  } cases[] = {
      {file_path, "Not a character device"},
      {"/tmp", "Is a directory"},
      {"/nonexistent/lp0", "No such file or directory"},
      {"", "No such file or directory"},
  };
  for (const auto& test : cases) {
    CharacterPrinterDevice device(test.path);
    EXPECT_EQ(device.open(), DeviceFailure::UNAVAILABLE) << test.path;
    EXPECT_EQ(device.failure_row(), test.path + ": " + test.reason);
    EXPECT_EQ(write_one(device, 'x'), DeviceFailure::UNAVAILABLE) << test.path;
  }
  std::remove(file_path);
}

// The row names the device as the user knows it (the default looked for),
// and nothing of a name reaches the screen raw.
TEST(CharacterPrinterDevice, RowNamesTheDeviceAsShown) {
  CharacterPrinterDevice device("/nonexistent/lp0", "/nonexistent/lp0 (LPT1 unset)");
  EXPECT_EQ(device.open(), DeviceFailure::UNAVAILABLE);
  EXPECT_EQ(device.failure_row(), "/nonexistent/lp0 (LPT1 unset): No such file or directory");
  CharacterPrinterDevice raw("/nonexistent/\x1b[2J");
  EXPECT_EQ(raw.open(), DeviceFailure::UNAVAILABLE);
  EXPECT_EQ(raw.failure_row(), "/nonexistent/?[2J: No such file or directory");
}

// A device the user may not write to names the group that may; the group
// of root, which nobody joins, is not named.
TEST(CharacterPrinterDevice, PermissionDeniedNamesTheGroupToJoin) {
  char file_path[] = "/tmp/kveltar_printer_XXXXXX";
  const int file = mkstemp(file_path);
  ASSERT_GE(file, 0);
  ::close(file);
  const group* lp = getgrnam("lp");
  if (lp == nullptr || chown(file_path, static_cast<uid_t>(-1), lp->gr_gid) != 0) {
    std::remove(file_path);
    GTEST_SKIP() << "needs the group lp and the right to give a file to it";
  }
  EXPECT_EQ(open_failure_reason(file_path, EACCES),
            "Permission denied: add yourself to the group lp");
  EXPECT_EQ(open_failure_reason(file_path, ENODEV), "No such device");
  EXPECT_EQ(open_failure_reason("/", EACCES), "Permission denied");
  EXPECT_EQ(open_failure_reason("/nonexistent/lp0", EACCES), "Permission denied");
  std::remove(file_path);
}

TEST(CharacterPrinterDevice, PlainCharacterDeviceIsAccepted) {
  CharacterPrinterDevice device("/dev/null");
  ASSERT_EQ(device.open(), std::nullopt);
  EXPECT_EQ(write_until_failure(device, 1000), std::nullopt);
}

TEST(CharacterPrinterDevice, PrinterThatTakesNothingTimesOut) {
  PseudoTerminal pty;  // nobody reads: the line's buffer fills and stays full
  CharacterPrinterDevice device(pty.slave_path(), SHORT_TIMEOUT);
  ASSERT_EQ(device.open(), std::nullopt);
  EXPECT_EQ(write_until_failure(device, 1'000'000), DeviceFailure::TIMEOUT);
  device.close();  // returns although the line is still full
}

TEST(CharacterPrinterDevice, WritesAFullLineRefusesAreHeldAndArriveInOrder) {
  PseudoTerminal pty;
  CharacterPrinterDevice device(pty.slave_path(), SHORT_TIMEOUT);
  ASSERT_EQ(device.open(), std::nullopt);
  std::string sent;
  for (int i = 0; sent.size() < 100'000; ++i)
    sent += std::to_string(i) + (i % 10 == 9 ? "\r\n" : ",");
  // The line fills while nobody reads.
  LineReader printer(pty, sent.size(), SHORT_TIMEOUT / 2, sent.size(), 0ms);
  for (std::size_t at = 0; at < sent.size(); at += 57) {
    const auto failure = device.write_bytes(std::string_view(sent).substr(at, 57));
    EXPECT_EQ(failure, std::nullopt) << at;
    if (failure) break;
  }
  EXPECT_EQ(device.flush(), std::nullopt);
  EXPECT_TRUE(printer.finish() == sent);
}

TEST(CharacterPrinterDevice, SlowPrinterThatKeepsTakingBytesNeverTimesOut) {
  PseudoTerminal pty;
  CharacterPrinterDevice device(pty.slave_path(), SHORT_TIMEOUT);
  ASSERT_EQ(device.open(), std::nullopt);
  constexpr std::size_t TOTAL = 60'000;  // well beyond what the line buffers
  // 500 bytes every 5 ms: well under the time-out, far over a poll.
  LineReader printer(pty, TOTAL, 0ms, 500, 5ms);
  EXPECT_EQ(write_until_failure(device, TOTAL), std::nullopt);
  EXPECT_EQ(printer.finish().size(), TOTAL);
}

TEST(CharacterPrinterDevice, HungUpLineIsADeviceFault) {
  PseudoTerminal pty;
  CharacterPrinterDevice device(pty.slave_path());
  ASSERT_EQ(device.open(), std::nullopt);
  ASSERT_EQ(write_one(device, 'a'), std::nullopt);
  pty.hang_up();
  EXPECT_EQ(write_one(device, 'b'), DeviceFailure::FAULT);
  EXPECT_EQ(device.failure_row(), pty.slave_path() + ": The line hung up");
}

// A pseudo-terminal keeps no output queue of its own (what is written waits
// in its master's buffer, read or not), so there is never anything to wait
// for; /dev/null is always writable. A hung-up line is a fault.
TEST(CharacterPrinterDevice, DrainOnLinesWithoutAQueueAndOnAHungUpLine) {
  PseudoTerminal pty;
  CharacterPrinterDevice device(pty.slave_path(), SHORT_TIMEOUT);
  EXPECT_EQ(device.drain(), std::nullopt) << "not open";
  ASSERT_EQ(device.open(), std::nullopt);
  ASSERT_EQ(write_one(device, 'a'), std::nullopt);
  EXPECT_EQ(device.drain(), std::nullopt);
  EXPECT_EQ(pty.read(1), "a");
  pty.hang_up();
  EXPECT_EQ(device.drain(), DeviceFailure::FAULT);
  CharacterPrinterDevice null_device("/dev/null", SHORT_TIMEOUT);
  ASSERT_EQ(null_device.open(), std::nullopt);
  ASSERT_EQ(write_one(null_device, 'a'), std::nullopt);
  EXPECT_EQ(null_device.drain(), std::nullopt);
}

// Looks at the device every 20 ms for up to `time`; the first failure, or nothing.
std::optional<DeviceFailure> watch_for(PrinterDevice& device, std::chrono::milliseconds time) {
  const auto deadline = std::chrono::steady_clock::now() + time;
  do {
    if (const auto failure = device.watch()) return failure;
    std::this_thread::sleep_for(20ms);
  } while (std::chrono::steady_clock::now() < deadline);
  return std::nullopt;
}

// While the program waits for the operator: a line that hangs up is a
// fault at the next look. A pseudo-terminal reports no queue, so a byte its
// reader never takes does not time out; nor does /dev/null, always writable.
TEST(CharacterPrinterDevice, WatchSeesAHungUpLine) {
  PseudoTerminal pty;
  CharacterPrinterDevice device(pty.slave_path(), SHORT_TIMEOUT);
  EXPECT_EQ(device.watch(), std::nullopt) << "not open";
  ASSERT_EQ(device.open(), std::nullopt);
  ASSERT_EQ(write_one(device, 'a'), std::nullopt);
  EXPECT_EQ(watch_for(device, 3 * SHORT_TIMEOUT), std::nullopt);
  pty.hang_up();
  EXPECT_EQ(device.watch(), DeviceFailure::FAULT);
  CharacterPrinterDevice null_device("/dev/null", SHORT_TIMEOUT);
  ASSERT_EQ(null_device.open(), std::nullopt);
  ASSERT_EQ(write_one(null_device, 'a'), std::nullopt);
  EXPECT_EQ(watch_for(null_device, 3 * SHORT_TIMEOUT), std::nullopt);
}

TEST(CharacterPrinterDevice, UsbTransfersNeverEndOnAWholePacket) {
  const struct {
    std::size_t size;
    std::size_t written;
  } cases[] = {{0, 0},     {1, 1},       {63, 63},     {64, 63},    {65, 65},
               {512, 511}, {1000, 1000}, {1024, 1023}, {8192, 8191}};
  for (const auto& test : cases) EXPECT_EQ(usb_transfer_size(test.size), test.written) << test.size;
}

TEST(CharacterPrinterDevice, PrinterPortStatusNamesTheFailure) {
  const int healthy = LP_PSELECD | LP_PERRORP;
  const struct {
    int status;
    std::optional<DeviceFailure> failure;
  } cases[] = {
      {healthy, std::nullopt},  // 0x80 clear: busy on lp, never set by usblp; no failure
      {healthy | LP_PBUSY | LP_PACK, std::nullopt},
      {healthy | LP_POUTPA, DeviceFailure::OUT_OF_PAPER},
      {LP_POUTPA, DeviceFailure::OUT_OF_PAPER},  // paper out wins over off line
      {LP_PERRORP, DeviceFailure::TIMEOUT},      // off line
      {0, DeviceFailure::TIMEOUT},
      {LP_PSELECD, DeviceFailure::FAULT},  // the error line is active low
  };
  for (const auto& test : cases) {
    EXPECT_EQ(failure_of_printer_status(test.status), test.failure) << test.status;
  }
}

}  // namespace
}  // namespace kveltar::device

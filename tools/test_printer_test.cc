// The test printer tool, driven through the real character device layer.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/character_printer_device_linux.h"

// Runs the tool as a child process and plays the writer through a CharacterPrinterDevice opened on
// the slave path the child prints. Bytes go from send() through the line into the child, which
// appends them to a temporary file that recorded() reads back. finish() must come before
// recorded(), since the file is complete only once the child has exited.
extern char** environ;

namespace kveltar::platform {
namespace {

using namespace std::chrono_literals;

// A running test printer with its output file.
class TestPrinter {
 public:
  explicit TestPrinter(std::vector<std::string> options) {
    char path[] = "/tmp/kveltar_test_printer_XXXXXX";
    const int file = mkstemp(path);
    ::close(file);
    output_path_ = path;
    options.insert(options.begin(), TEST_PRINTER_BINARY);
    options.push_back(output_path_);
    // These pointers lead into the strings of options, so that vector must not change between here
    // and the spawn.
    std::vector<char*> argv;
    for (std::string& option : options) argv.push_back(option.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) ADD_FAILURE() << "pipe";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
      ADD_FAILURE() << "spawn " << argv[0];
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // The parent's write end is closed by now, so a child that exits without printing a path ends
    // this loop with end of file and leaves slave_path_ empty. With that end still open the read
    // would wait forever.
    char c = 0;
    while (::read(out[0], &c, 1) == 1 && c != '\n') slave_path_.push_back(c);
    ::close(out[0]);
  }
  ~TestPrinter() {
    // After finish() pid_ is -1, and kill(-1, ...) would signal every process this user may
    // signal.
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    std::remove(output_path_.c_str());
  }
  TestPrinter(const TestPrinter&) = delete;
  TestPrinter& operator=(const TestPrinter&) = delete;

  const std::string& slave_path() const { return slave_path_; }

  // Waits for the tool to exit, after a SIGTERM when asked; its exit status.
  int finish(bool terminate) {
    // Without the signal the wait lasts until the tool exits by itself, as it does after a refused
    // command line, a hang-up or, with --exit-on-close, the writer's close.
    if (terminate) kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // What the tool recorded.
  std::string recorded() const {
    std::ifstream file(output_path_, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
  }

 private:
  pid_t pid_ = -1;
  std::string output_path_;
  std::string slave_path_;
};

// n bytes running through all 256 values.
std::string all_byte_values(std::size_t n) {
  std::string bytes;
  for (std::size_t i = 0; i < n; ++i) bytes.push_back(static_cast<char>(i % 256));
  return bytes;
}

// Sends the bytes; the first failure, or nothing.
std::optional<DeviceFailure> send(PrinterDevice& device, const std::string& bytes) {
  // Stops at the first failure; the bytes after it are never offered to the device.
  for (const char byte : bytes) {
    if (const auto failure = device.write_byte(static_cast<std::uint8_t>(byte))) return failure;
  }
  return std::nullopt;
}

TEST(TestPrinter, RecordsEveryByteValueAndExitsWhenTheWriterCloses) {
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{"--exit-on-close"},
        std::vector<std::string>{"--exit-on-close", "--rate", "20000"}}) {
    TestPrinter printer(options);
    CharacterPrinterDevice device(printer.slave_path());
    ASSERT_EQ(device.open(), std::nullopt);
    // At 20000 bytes per second, a first read of 4096 bytes uses up the rate for about 0.2 s, so
    // the close may come while the rest still waits in the line. The tool must take that rest
    // before it exits.
    const std::string bytes = all_byte_values(5000);
    EXPECT_EQ(send(device, bytes), std::nullopt);
    device.close();
    EXPECT_EQ(printer.finish(false), 0);
    // Compared inside EXPECT_TRUE so that a failure prints the size, not thousands of binary
    // bytes.
    EXPECT_TRUE(printer.recorded() == bytes) << printer.recorded().size() << " bytes";
  }
}

TEST(TestPrinter, KeepsWhatHasArrivedWhenTerminated) {
  TestPrinter printer({});
  CharacterPrinterDevice device(printer.slave_path());
  ASSERT_EQ(device.open(), std::nullopt);
  EXPECT_EQ(send(device, "last line\r\n"), std::nullopt);
  device.close();
  // The signal may arrive before the tool has read anything; its final drain still has to record
  // the line.
  EXPECT_EQ(printer.finish(true), 0);
  EXPECT_EQ(printer.recorded(), "last line\r\n");
}

TEST(TestPrinter, PrinterThatStopsTakingBytesTimesTheWriterOut) {
  TestPrinter printer({"--stop-after", "10"});
  CharacterPrinterDevice device(printer.slave_path(), 300ms);
  ASSERT_EQ(device.open(), std::nullopt);
  // The line buffers some bytes after the tool stops taking them, so the data must be far longer
  // than the limit for the writer to notice.
  EXPECT_EQ(send(device, all_byte_values(1'000'000)), DeviceFailure::TIMEOUT);
  device.close();
  EXPECT_EQ(printer.finish(true), 0);
  EXPECT_EQ(printer.recorded(), all_byte_values(10));
}

TEST(TestPrinter, PrinterThatHangsUpFailsTheNextWrite) {
  TestPrinter printer({"--hang-up-after", "10"});
  CharacterPrinterDevice device(printer.slave_path());
  ASSERT_EQ(device.open(), std::nullopt);
  EXPECT_EQ(send(device, all_byte_values(1'000'000)), DeviceFailure::FAULT);
  EXPECT_EQ(printer.finish(false), 0);
  EXPECT_EQ(printer.recorded(), all_byte_values(10));
}

TEST(TestPrinter, BadCommandLineIsRefused) {
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{"--rate", "0"}, std::vector<std::string>{"--stop-after", "x"},
        std::vector<std::string>{"--bogus"}}) {
    TestPrinter printer(options);
    // Options are checked before the pseudo-terminal is made, so a refused command line prints no
    // path.
    EXPECT_EQ(printer.slave_path(), "");
    EXPECT_EQ(printer.finish(false), 2);
  }
}

}  // namespace
}  // namespace kveltar::platform

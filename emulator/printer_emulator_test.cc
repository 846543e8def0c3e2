// The test printer tool, driven through the real character device layer.
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "platform/character_printer_device_linux.h"
#include "testing/emulator_process.h"

namespace kveltar::platform {
namespace {

using namespace std::chrono_literals;

// A new empty file in the temporary folder, removed at the end.
class ScratchFile {
 public:
  ScratchFile() {
    char path[] = "/tmp/kveltar_emulator_XXXXXX";
    ::close(mkstemp(path));
    path_ = path;
  }
  ~ScratchFile() { std::filesystem::remove(path_); }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A running test printer with a scratch output file.
class EmulatedPrinter {
 public:
  explicit EmulatedPrinter(std::vector<std::string> options)
      : process_(PRINTER_EMULATOR_BINARY, std::move(options), output_.path()) {}
  const std::string& slave_path() const { return process_.device(); }
  int finish(bool terminate) { return process_.finish(terminate); }
  std::string recorded() const { return process_.recorded(); }

 private:
  ScratchFile output_;
  EmulatorProcess process_;
};

// n bytes running through all 256 values.
std::string all_byte_values(std::size_t n) {
  std::string bytes;
  for (std::size_t i = 0; i < n; ++i) bytes.push_back(static_cast<char>(i % 256));
  return bytes;
}

// Sends the bytes and waits until the device has taken them; the first failure, or nothing.
std::optional<DeviceFailure> send(PrinterDevice& device, const std::string& bytes) {
  if (const auto failure = device.write_bytes(bytes)) return failure;
  return device.flush();
}

TEST(EmulatedPrinter, RecordsEveryByteValueAndExitsWhenTheWriterCloses) {
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{"--exit-on-close"},
        std::vector<std::string>{"--exit-on-close", "--rate", "20000"}}) {
    EmulatedPrinter printer(options);
    CharacterPrinterDevice device(printer.slave_path());
    ASSERT_EQ(device.open(), std::nullopt);
    const std::string bytes = all_byte_values(5000);
    EXPECT_EQ(send(device, bytes), std::nullopt);
    device.close();
    EXPECT_EQ(printer.finish(false), 0);
    EXPECT_TRUE(printer.recorded() == bytes) << printer.recorded().size() << " bytes";
  }
}

TEST(EmulatedPrinter, KeepsWhatHasArrivedWhenTerminated) {
  EmulatedPrinter printer({});
  CharacterPrinterDevice device(printer.slave_path());
  ASSERT_EQ(device.open(), std::nullopt);
  EXPECT_EQ(send(device, "last line\r\n"), std::nullopt);
  device.close();
  EXPECT_EQ(printer.finish(true), 0);
  EXPECT_EQ(printer.recorded(), "last line\r\n");
}

TEST(EmulatedPrinter, PrinterThatStopsTakingBytesTimesTheWriterOut) {
  EmulatedPrinter printer({"--stop-after", "10"});
  CharacterPrinterDevice device(printer.slave_path(), 300ms);
  ASSERT_EQ(device.open(), std::nullopt);
  EXPECT_EQ(send(device, all_byte_values(1'000'000)), DeviceFailure::TIMEOUT);
  device.close();
  EXPECT_EQ(printer.finish(true), 0);
  EXPECT_EQ(printer.recorded(), all_byte_values(10));
}

// Waits until the printer has recorded count bytes, looking without a pause,
// so that it returns as soon as they are in the file; false after 5 s.
bool wait_until_recorded(const EmulatedPrinter& printer, std::size_t count) {
  const auto until = std::chrono::steady_clock::now() + 5s;
  while (printer.recorded().size() < count) {
    if (std::chrono::steady_clock::now() > until) return false;
  }
  return true;
}

TEST(EmulatedPrinter, LineIsStoppedByTheTimeTheLimitsLastByteIsRecorded) {
  EmulatedPrinter printer({"--stop-after", "10"});
  CharacterPrinterDevice device(printer.slave_path(), 300ms);
  ASSERT_EQ(device.open(), std::nullopt);
  EXPECT_EQ(send(device, all_byte_values(10)), std::nullopt);
  ASSERT_TRUE(wait_until_recorded(printer, 10));
  // The next byte finds the line stopped, however soon it comes.
  EXPECT_EQ(send(device, "x"), DeviceFailure::TIMEOUT);
  device.close();
  EXPECT_EQ(printer.finish(true), 0);
  EXPECT_EQ(printer.recorded(), all_byte_values(10));
}

TEST(EmulatedPrinter, PrinterThatHangsUpFailsTheNextWrite) {
  EmulatedPrinter printer({"--hang-up-after", "10"});
  CharacterPrinterDevice device(printer.slave_path());
  ASSERT_EQ(device.open(), std::nullopt);
  EXPECT_EQ(send(device, all_byte_values(1'000'000)), DeviceFailure::FAULT);
  EXPECT_EQ(printer.finish(false), 0);
  EXPECT_EQ(printer.recorded(), all_byte_values(10));
}

// The seconds after the first byte in each horn line of the status file.
std::vector<double> horn_seconds(const std::filesystem::path& status) {
  std::vector<double> seconds;
  std::ifstream lines(status);
  std::string line;
  const std::regex horn("[0-9:.]+ horn: the bell printed ([0-9.]+) s after the first byte");
  for (std::smatch match; std::getline(lines, line);) {
    EXPECT_TRUE(std::regex_match(line, match, horn)) << line;
    if (!match.empty()) seconds.push_back(std::stod(match[1]));
  }
  return seconds;
}

// The horn sounds once per bell, when the bell is printed: never before the
// bytes in front of it could have been printed at the rate, buffer or not.
TEST(EmulatedPrinter, SoundsTheHornWhenItPrintsEachBell) {
  for (const char* buffer : {"0", "4096"}) {
    ScratchFile status;
    EmulatedPrinter printer({"--rate", "20000", "--buffer", buffer, "--horn-file",
                         status.path().string(), "--exit-on-close"});
    CharacterPrinterDevice device(printer.slave_path());
    ASSERT_EQ(device.open(), std::nullopt);
    std::string bytes = std::string(1999, 'x') + "\a" + std::string(1999, 'y') + "\a";
    EXPECT_EQ(send(device, bytes), std::nullopt);
    device.close();
    EXPECT_EQ(printer.finish(false), 0);
    EXPECT_TRUE(printer.recorded() == bytes);
    const std::vector<double> seconds = horn_seconds(status.path());
    ASSERT_EQ(seconds.size(), 2u) << "buffer " << buffer;
    EXPECT_GE(seconds[0], 1999 / 20000.0);
    EXPECT_GE(seconds[1], seconds[0] + 2000 / 20000.0 - 1e-6);
  }
}

TEST(EmulatedPrinter, BadCommandLineIsRefused) {
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{"--rate", "0"}, std::vector<std::string>{"--stop-after", "x"},
        std::vector<std::string>{"--buffer", "-1"}, std::vector<std::string>{"--horn-file"},
        std::vector<std::string>{"--bogus"}}) {
    EmulatedPrinter printer(options);
    EXPECT_EQ(printer.slave_path(), "");
    EXPECT_EQ(printer.finish(false), 2);
  }
}

}  // namespace
}  // namespace kveltar::platform

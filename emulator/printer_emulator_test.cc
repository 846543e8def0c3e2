// The printer emulator, driven through the real character device layer.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "device/character_printer_device_linux.h"
#include "device/network_printer_device_linux.h"
#include "emulator/emulator_options.h"
#include "testing/emulator_process.h"

namespace kveltar::device {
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

// A running printer emulator with a scratch output file.
class EmulatedPrinter {
 public:
  explicit EmulatedPrinter(std::vector<std::string> options)
      : process_(PRINTER_EMULATOR_BINARY, std::move(options), output_.path()) {}
  const std::string& slave_path() const { return process_.device(); }
  int finish(bool terminate) { return process_.finish(terminate); }
  std::optional<int> exit_within(std::chrono::milliseconds timeout) {
    return process_.exit_within(timeout);
  }
  pid_t pid() const { return process_.pid(); }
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

// The two figures of each horn line of the status file: the seconds after
// the first byte and after the printer last started from idle.
struct HornSeconds {
  double after_first_byte;
  double after_idle;
};

std::vector<HornSeconds> horn_seconds(const std::filesystem::path& status) {
  std::vector<HornSeconds> seconds;
  std::ifstream lines(status);
  std::string line;
  const std::regex horn(
      "[0-9:.]+ horn: the bell printed ([0-9.]+) s after the first byte, ([0-9.]+) s after the "
      "printer started from idle");
  for (std::smatch match; std::getline(lines, line);) {
    EXPECT_TRUE(std::regex_match(line, match, horn)) << line;
    if (!match.empty()) seconds.push_back({std::stod(match[1]), std::stod(match[2])});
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
    const std::vector<HornSeconds> seconds = horn_seconds(status.path());
    ASSERT_EQ(seconds.size(), 2u) << "buffer " << buffer;
    EXPECT_GE(seconds[0].after_first_byte, 1999 / 20000.0);
    EXPECT_GE(seconds[1].after_first_byte, seconds[0].after_first_byte + 2000 / 20000.0 - 1e-6);
    EXPECT_LE(seconds[1].after_idle, seconds[1].after_first_byte);
  }
}

// Bytes sent, printed, then nothing for a while: the printer is idle, and
// the next bytes start its time since idle afresh.
TEST(EmulatedPrinter, HornCountsFromThePrinterStartingFromIdle) {
  for (const char* kind : {"line", "dot-matrix", "laser"}) {
    ScratchFile status;
    std::vector<std::string> options = {"--printer", kind, "--horn-file", status.path().string(),
                                        "--exit-on-close"};
    if (std::string(kind) != "laser") options.insert(options.end(), {"--rate", "2000"});
    EmulatedPrinter printer(options);
    CharacterPrinterDevice device(printer.slave_path());
    ASSERT_EQ(device.open(), std::nullopt);
    EXPECT_EQ(send(device,
                   "\x1b"
                   "E"),
              std::nullopt);
    ASSERT_TRUE(wait_until_recorded(printer, 2));
    std::this_thread::sleep_for(300ms);  // the pause whose length is measured, not awaited
    EXPECT_EQ(send(device, std::string(100, 'x') + "\f\a"), std::nullopt);
    device.close();
    EXPECT_EQ(printer.finish(false), 0);
    const std::vector<HornSeconds> seconds = horn_seconds(status.path());
    ASSERT_EQ(seconds.size(), 1u) << kind;
    EXPECT_GE(seconds[0].after_first_byte - seconds[0].after_idle, 0.3) << kind;
  }
}

// The emulator as a network printer (--listen): its address is the first
// line, as the program's LPT1 takes it.
TEST(NetworkEmulatedPrinter, TakesAJobOnEachConnectionOneAfterTheOther) {
  EmulatedPrinter printer({"--listen", "0", "--rate", "50000"});
  ASSERT_TRUE(printer.slave_path().starts_with("tcp://127.0.0.1:")) << printer.slave_path();
  const std::string first = all_byte_values(5000);
  const std::string second = "second job\r\n";
  for (const std::string& job : {first, second}) {
    NetworkPrinterDevice device(printer.slave_path());
    ASSERT_EQ(device.open(), std::nullopt);
    EXPECT_EQ(send(device, job), std::nullopt);
    EXPECT_EQ(device.drain(), std::nullopt);
    device.close();
  }
  ASSERT_TRUE(wait_until_recorded(printer, first.size() + second.size()));
  EXPECT_EQ(printer.finish(true), 0);
  EXPECT_TRUE(printer.recorded() == first + second) << printer.recorded().size() << " bytes";
}

// The connection's receive buffer is small: a sender's bytes are handed over
// only as the printer takes them, so its queue shows the printer's pace.
TEST(NetworkEmulatedPrinter, SenderWaitsForThePrintersPace) {
  constexpr double RATE = 2000;
  constexpr std::size_t BYTES = 6000;
  ScratchFile status;
  EmulatedPrinter printer({"--listen", "0", "--rate", "2000", "--horn-file", status.path().string(),
                           "--exit-on-close"});
  NetworkPrinterDevice device(printer.slave_path());
  ASSERT_EQ(device.open(), std::nullopt);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(send(device, std::string(BYTES, 'x') + "\a"), std::nullopt);
  EXPECT_EQ(device.drain(), std::nullopt);
  const std::chrono::duration<double> handed_over = std::chrono::steady_clock::now() - started;
  device.close();
  EXPECT_EQ(printer.finish(false), 0);
  // All but the printer's memory (40 bytes) and the kernel's receive
  // buffer (some 1,200 bytes) waited with the sender.
  EXPECT_GE(handed_over.count(), (BYTES - 2048) / RATE);
  const std::vector<HornSeconds> seconds = horn_seconds(status.path());
  ASSERT_EQ(seconds.size(), 1u);
  EXPECT_GE(seconds[0].after_idle, BYTES / RATE - 1e-6);
  EXPECT_LT(seconds[0].after_idle, BYTES / RATE + 1);
}

// What a printer that takes nothing more leaves with the sender: with the
// least receive buffer the bytes stay queued there and the sender's drain
// times out; a large one holds them all, acknowledged, as a printer with
// more network memory would.
TEST(NetworkEmulatedPrinter, TheReceiveBufferHoldsWhatThePrinterHasNotTaken) {
  struct Case {
    std::vector<std::string> buffer_options;
    std::optional<DeviceFailure> drained;
  };
  for (const Case& test :
       {Case{{}, DeviceFailure::TIMEOUT}, Case{{"--receive-buffer", "1048576"}, std::nullopt}}) {
    std::vector<std::string> options = {"--listen", "0", "--stop-after", "0"};
    options.insert(options.end(), test.buffer_options.begin(), test.buffer_options.end());
    EmulatedPrinter printer(options);
    NetworkPrinterDevice device(printer.slave_path(), 300ms);
    ASSERT_EQ(device.open(), std::nullopt);
    EXPECT_EQ(send(device, all_byte_values(10'000)), std::nullopt);
    EXPECT_EQ(device.drain(), test.drained) << options.size();
    device.close();
    EXPECT_EQ(printer.finish(true), 0);
    EXPECT_EQ(printer.recorded(), "");
  }
}

TEST(NetworkEmulatedPrinter, StopAndHangUpReachTheSender) {
  struct Case {
    const char* option;
    DeviceFailure failure;
  };
  for (const Case& limit : {Case{"--stop-after", DeviceFailure::TIMEOUT},
                            Case{"--hang-up-after", DeviceFailure::FAULT}}) {
    EmulatedPrinter printer({"--listen", "0", limit.option, "10"});
    NetworkPrinterDevice device(printer.slave_path(), 300ms);
    ASSERT_EQ(device.open(), std::nullopt);
    std::optional<DeviceFailure> failed = send(device, all_byte_values(1'000'000));
    if (!failed) failed = device.drain();
    EXPECT_EQ(failed, limit.failure) << limit.option;
    device.close();
    EXPECT_EQ(printer.finish(true), 0) << limit.option;
    EXPECT_EQ(printer.recorded(), all_byte_values(10)) << limit.option;
  }
}

// The processor time a process has used so far, in seconds.
double processor_seconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i >= 14) ticks += std::stod(field);  // utime, stime
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Waits until the status file holds a horn line; false after the time-out.
bool wait_for_horn(const std::filesystem::path& status, std::chrono::seconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (std::filesystem::file_size(status) == 0) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// A printer goes on printing what it holds after the host closes, and a PCL
// printer prints a pending page after its I/O time-out: a page without a
// form feed comes out at the line's close or after the idle page time-out,
// the printer waits for it without using the processor, and --exit-on-close
// exits once it is out. The horn's time since idle is the model's: the
// job's end plus the first-page time, or for a full memory, a page a second.
TEST(EmulatedPrinter, PageWithoutAFormFeedComesOutAtTheJobsEnd) {
  struct Case {
    const char* what;
    std::vector<std::string> options;
    std::string bytes;
    bool closed;
    double after_idle;
  };
  const std::vector<std::string> laser = {"--printer",    "laser", "--ppm",          "20",
                                          "--first-page", "1",     "--page-timeout", "1.5"};
  std::string three_pages;
  for (int page = 0; page < 3; ++page) three_pages += std::string(1500, 'x') + "\r\n\f";
  const Case cases[] = {
      {"the line closed", laser, "Hello\r\n\a", true, 1},
      {"the line closed inside a command", laser, "Hello\r\n\a\x1b&l", true, 1},
      {"the page time-out, the line open", laser, "Hello\r\n\a", false, 2.5},
      {"the memory full when the line closed",
       {"--printer", "laser", "--ppm", "60", "--first-page", "1", "--buffer", "2000"},
       three_pages + "last\r\n\a",
       true,
       4},
  };
  for (const Case& c : cases) {
    ScratchFile status;
    std::vector<std::string> options = c.options;
    options.insert(options.end(), {"--horn-file", status.path().string(), "--exit-on-close"});
    EmulatedPrinter printer(options);
    CharacterPrinterDevice device(printer.slave_path());
    ASSERT_EQ(device.open(), std::nullopt) << c.what;
    EXPECT_EQ(send(device, c.bytes), std::nullopt) << c.what;
    if (c.closed) device.close();
    const double processor_before = processor_seconds(printer.pid());
    EXPECT_TRUE(wait_for_horn(status.path(), 10s)) << c.what;
    EXPECT_LT(processor_seconds(printer.pid()) - processor_before, 0.2) << c.what;
    device.close();
    EXPECT_EQ(printer.exit_within(10s), 0) << c.what;
    const std::vector<HornSeconds> seconds = horn_seconds(status.path());
    ASSERT_EQ(seconds.size(), 1u) << c.what;
    EXPECT_GE(seconds[0].after_idle, c.after_idle - 1e-3) << c.what;
    EXPECT_LT(seconds[0].after_idle, c.after_idle + 0.3) << c.what;
  }
}

// The laser's number of copies (Esc & l # X, "prints the specified number
// of copies of each page") reaches its pace: at 60 pages a minute with a
// 0.5 s first page, three copies come out at 0.5, 1.5 and 2.5 s, and the
// bell on the page sounds with the last.
TEST(EmulatedPrinter, LaserCopiesComeOutAtThePagesPerMinute) {
  ScratchFile status;
  EmulatedPrinter printer({"--printer", "laser", "--ppm", "60", "--first-page", "0.5",
                           "--horn-file", status.path().string(), "--exit-on-close"});
  CharacterPrinterDevice device(printer.slave_path());
  ASSERT_EQ(device.open(), std::nullopt);
  EXPECT_EQ(send(device, "\x1b&l3Xpage\a\f"), std::nullopt);
  device.close();
  EXPECT_EQ(printer.exit_within(10s), 0);
  const std::vector<HornSeconds> seconds = horn_seconds(status.path());
  ASSERT_EQ(seconds.size(), 1u);
  EXPECT_GE(seconds[0].after_idle, 2.5 - 1e-3);
  EXPECT_LT(seconds[0].after_idle, 2.5 + 0.3);
}

// The head and feed options reach the model: a 24-pin head with the paper
// at 1 in a second prints "x" and feeds a 1/6 in line in 1 ms + 24 ms + 1/6 s.
TEST(EmulatedPrinter, HeadAndFeedOptionsSetThePace) {
  ScratchFile status;
  EmulatedPrinter printer({"--printer", "dot-matrix", "--pins", "24", "--feed", "1", "--rate",
                           "1000", "--horn-file", status.path().string(), "--exit-on-close"});
  CharacterPrinterDevice device(printer.slave_path());
  ASSERT_EQ(device.open(), std::nullopt);
  EXPECT_EQ(send(device, "   x   \r\n\a"), std::nullopt);
  device.close();
  EXPECT_EQ(printer.exit_within(10s), 0);
  const std::vector<HornSeconds> seconds = horn_seconds(status.path());
  ASSERT_EQ(seconds.size(), 1u);
  const double model = 0.001 + 0.024 + 1.0 / 6;
  EXPECT_GE(seconds[0].after_idle, model - 1e-6);
  EXPECT_LT(seconds[0].after_idle, model + 0.05);
}

// The commands that change the head's speed reach the emulator's pace: ten
// characters at 100 a second take 0.1 s, 0.2 s emphasized by master select
// (Esc ! 8), at half speed (Esc s 1), or with the head back across the line
// before the bell (Esc U 1); 0.058 s condensed by master select (Esc ! 4).
TEST(EmulatedPrinter, CommandsOfSpeedSetThePace) {
  const struct {
    std::string before;
    std::string after;
    double model;
  } cases[] = {
      {"\x1b!\x08", "", 0.2},
      {"\x1bs1", "", 0.2},
      {"\x1bU1", "\r", 0.2},
      {"\x1b!\x04", "", 0.1 * 7 / 12},
  };
  for (const auto& c : cases) {
    ScratchFile status;
    EmulatedPrinter printer({"--printer", "dot-matrix", "--rate", "100", "--horn-file",
                             status.path().string(), "--exit-on-close"});
    CharacterPrinterDevice device(printer.slave_path());
    ASSERT_EQ(device.open(), std::nullopt);
    EXPECT_EQ(send(device, c.before + std::string(10, 'x') + c.after + "\a"), std::nullopt);
    device.close();
    EXPECT_EQ(printer.exit_within(10s), 0) << c.before;
    const std::vector<HornSeconds> seconds = horn_seconds(status.path());
    ASSERT_EQ(seconds.size(), 1u) << c.before;
    EXPECT_GE(seconds[0].after_idle, c.model - 1e-6) << c.before;
    EXPECT_LT(seconds[0].after_idle, c.model + 0.05) << c.before;
  }
}

// What a command run through the shell writes on its standard output and
// error, and its exit status.
struct CommandOutput {
  std::string text;
  int status = -1;
};

CommandOutput run_emulator(const std::string& arguments) {
  const std::string command = std::string(PRINTER_EMULATOR_BINARY) + " " + arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  CommandOutput output;
  if (!pipe) return output;
  char chunk[4096];
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;)
    output.text.append(chunk, got);
  const int status = pclose(pipe);
  output.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return output;
}

TEST(EmulatedPrinter, BadCommandLineGetsOneLineAndStatus2) {
  const std::vector<std::string> bad = {
      "--rate 0 out",
      "--stop-after x out",
      "--buffer -1 out",
      "--horn-file",
      "--bogus out",
      "--printer inkjet out",
      "--printer laser --rate 100 out",
      "--ppm 20 out",
      "--page-timeout 5 out",
      "--printer laser --page-timeout 0 out",
      "--printer laser --ppm 0 out",
      "--printer laser --first-page -1 out",
      "--wide out",
      "--printer dot-matrix",
      "one two",
      "--listen 65536 out",
      "--listen :9100 out",
      "--listen ::1:9100 out",
      "--listen",
      "--receive-buffer 65536 out",
      "--listen 0 --receive-buffer 0 out",
      "--listen 0 --receive-buffer 2G out",
      "--listen 0 --receive-buffer 1073741825 out",
      "--rate=0 out",
      "--printer laser --pins 24 out",
      "--feed 2 out",
      "--printer dot-matrix --pins 12 out",
      "--printer dot-matrix --feed 0 out",
      "--paper b5 out",
  };
  for (const std::string& arguments : bad) {
    const CommandOutput output = run_emulator(arguments);
    EXPECT_EQ(output.status, 2) << arguments;
    EXPECT_TRUE(output.text.starts_with("kveltar-emulator: ")) << arguments << ": " << output.text;
    EXPECT_EQ(std::count(output.text.begin(), output.text.end(), '\n'), 1)
        << arguments << ": " << output.text;
  }
}

// A port in use gets one line and status 1, and leaves an earlier recording
// in the output file as it was.
TEST(NetworkEmulatedPrinter, PortInUseGetsOneLineAndStatus1) {
  EmulatedPrinter first({"--listen", "0"});
  const std::string address = first.slave_path().substr(std::string("tcp://").size());
  ScratchFile earlier;
  std::ofstream(earlier.path()) << "an earlier recording";
  const CommandOutput output = run_emulator("--listen " + address + " " + earlier.path().string());
  EXPECT_EQ(output.status, 1);
  EXPECT_EQ(output.text,
            "kveltar-emulator: cannot listen on " + address + ": Address already in use\n");
  std::ifstream kept(earlier.path());
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "an earlier recording");
}

// The command line as getopt_long reads it: --name=value, -h, --, the
// options after the file too, and its standard messages.
TEST(EmulatorOptions, StandardFormsAndMessages) {
  struct Case {
    std::vector<std::string> arguments;
    std::string error;  // empty: accepted
    std::string output_path;
  };
  const Case cases[] = {
      {{"--printer=dot-matrix", "--rate=300", "out"}, "", "out"},
      {{"out", "--rate", "300"}, "", "out"},
      {{"--", "-odd-name"}, "", "-odd-name"},
      {{"-h"}, "", ""},
      {{"--version"}, "", ""},
      {{"--bogus", "out"}, "unrecognized option '--bogus'", ""},
      {{"-x", "out"}, "invalid option -- 'x'", ""},
      {{"out", "--rate"}, "option '--rate' requires an argument", ""},
      {{"--help=1"}, "option '--help' doesn't allow an argument", ""},
      {{"--rate=abc", "out"},
       "--rate takes a whole number of characters a second from 1, not 'abc'",
       ""},
      {{"a", "b"}, "one output file only, not also 'b'", ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words = {"kveltar-emulator"};
    words.insert(words.end(), c.arguments.begin(), c.arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const auto parsed = emulator::parse_options(static_cast<int>(words.size()), argv.data());
    const std::string described = words[1] + (words.size() > 2 ? " " + words[2] : "");
    if (c.error.empty()) {
      ASSERT_TRUE(std::holds_alternative<emulator::Options>(parsed)) << described;
      EXPECT_EQ(std::get<emulator::Options>(parsed).output_path, c.output_path) << described;
    } else {
      ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << described;
      EXPECT_EQ(std::get<std::string>(parsed), c.error) << described;
    }
  }
}

TEST(EmulatedPrinter, VersionIsOneLine) {
  const CommandOutput output = run_emulator("--version");
  EXPECT_EQ(output.status, 0);
  EXPECT_TRUE(output.text.starts_with("kveltar-emulator (kveltar) ")) << output.text;
  EXPECT_EQ(std::count(output.text.begin(), output.text.end(), '\n'), 1) << output.text;
}

TEST(EmulatedPrinter, HelpListsEveryOptionPrinterAndFileInLinesOf80) {
  const CommandOutput output = run_emulator("--help");
  EXPECT_EQ(output.status, 0);
  for (const char* named : {"--printer",
                            "--wide",
                            "--rate",
                            "--ppm",
                            "--first-page",
                            "--buffer",
                            "--horn-file",
                            "--stop-after",
                            "--hang-up-after",
                            "--exit-on-close",
                            "--listen",
                            "--receive-buffer",
                            "--help",
                            "line ",
                            "dot-matrix ",
                            "laser ",
                            "OUTPUT_FILE",
                            ".pdf",
                            ".png",
                            "45 ms",
                            "a quarter",
                            "1 executive, 2 letter, 3 legal,",
                            "Esc & l # X copies",
                            "Esc & k # G line"}) {
    EXPECT_NE(output.text.find(named), std::string::npos) << named;
  }
  std::istringstream lines(output.text);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
}

}  // namespace
}  // namespace kveltar::device

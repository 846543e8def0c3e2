// Tests of the recording printer on a real pseudo-terminal: a writer on the
// line's slave side, the recorder's file and horn in memory files.
#include "emulator/recorder.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/mman.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "emulator/pty_line.h"
#include "platform/pseudo_terminal.h"

namespace kveltar::emulator {
namespace {

using namespace std::chrono_literals;

// Set by the signal a test sends to end a run, as the emulator's own handler does.
volatile std::sig_atomic_t ending_signal = 0;

// Notes the signal; the recorder's loop ends at its next wake-up.
void on_ending_signal(int signal) { ending_signal = signal; }

// A file in memory, closed at the end.
class MemoryFile {
 public:
  MemoryFile() : fd_(memfd_create("recorder_test", MFD_CLOEXEC)) {}
  ~MemoryFile() { close(fd_); }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  int fd() const { return fd_; }

  // Everything written to it so far.
  std::string contents() const {
    std::string bytes;
    char chunk[4096];
    for (ssize_t got; (got = pread(fd_, chunk, sizeof chunk, bytes.size())) > 0;)
      bytes.append(chunk, static_cast<std::size_t>(got));
    return bytes;
  }

 private:
  int fd_;
};

// The options of an emulator command line (its words before the output file).
Options options_of(std::vector<std::string> words) {
  std::vector<std::string> arguments = {"kveltar-emulator"};
  arguments.insert(arguments.end(), words.begin(), words.end());
  arguments.push_back("unused");
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  return std::get<Options>(parse_options(static_cast<int>(argv.size()), argv.data()));
}

// The line opened as the program opens a printer: the slave side, raw, not blocking.
int open_writer(const PseudoTerminal& pty) {
  const int fd = open(pty.slave_path().c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  termios modes{};
  tcgetattr(fd, &modes);
  cfmakeraw(&modes);
  tcsetattr(fd, TCSANOW, &modes);
  return fd;
}

// What a writer's bytes came to: the errno of the failure that ended them
// (ETIMEDOUT: the line took nothing for the stall time; 0: all written), and
// how many were written.
struct Written {
  int error = 0;
  std::size_t count = 0;
};

// Writes the bytes until all are written, a write fails, or the line takes
// nothing for the stall time.
Written write_until_failure(int fd, const std::string& bytes,
                            std::chrono::milliseconds stall = 5s) {
  auto last_progress = std::chrono::steady_clock::now();
  Written written;
  while (written.count < bytes.size()) {
    const ssize_t got = write(fd, bytes.data() + written.count, bytes.size() - written.count);
    if (got > 0) {
      written.count += static_cast<std::size_t>(got);
      last_progress = std::chrono::steady_clock::now();
      continue;
    }
    if (errno != EAGAIN) return {errno, written.count};
    if (std::chrono::steady_clock::now() - last_progress > stall) return {ETIMEDOUT, written.count};
    pollfd ready{fd, POLLOUT, 0};
    poll(&ready, 1, 10);
  }
  return written;
}

// n bytes running through all 256 values.
std::string all_byte_values(std::size_t n) {
  std::string bytes;
  for (std::size_t i = 0; i < n; ++i) bytes.push_back(static_cast<char>(i % 256));
  return bytes;
}

// A recorder over a fresh pseudo-terminal, run on a thread of its own until
// it ends by itself or end() sends it the ending signal.
class RecorderRun {
 public:
  explicit RecorderRun(const std::vector<std::string>& words, int output = -1)
      : options_(options_of(words)),
        line_(pty_),
        horn_(-1, horn_file_.fd()),
        recorder_(options_, line_, output < 0 ? output_file_.fd() : output, horn_, ending_signal) {
    ending_signal = 0;
    struct sigaction action {};
    action.sa_handler = on_ending_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGUSR1, &action, &previous_action_);
    pty_.make_nonblocking();
    thread_ = std::thread([this] {
      recorded_ = recorder_.run();
      ended_ = true;
    });
  }
  ~RecorderRun() {
    end();
    sigaction(SIGUSR1, &previous_action_, nullptr);
  }
  RecorderRun(const RecorderRun&) = delete;
  RecorderRun& operator=(const RecorderRun&) = delete;

  const PseudoTerminal& pty() const { return pty_; }

  // Waits until the run has ended by itself, for 10 s at most (then the
  // test fails and the run is ended); what run() returned.
  bool wait() {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!ended_ && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    if (!ended_) ADD_FAILURE() << "the recorder did not end by itself";
    return end();
  }
  // Sends the ending signal to the recorder's thread and waits for its end,
  // 10 s at most: a recorder that ignores it leaves its thread running on
  // this run's members, so the tests stop there, saying why.
  bool end() {
    if (thread_.joinable()) {
      pthread_kill(thread_.native_handle(), SIGUSR1);
      const auto deadline = std::chrono::steady_clock::now() + 10s;
      while (!ended_ && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
      if (!ended_) {
        std::fputs("the recorder did not end within 10 s of its ending signal\n", stderr);
        std::abort();
      }
      thread_.join();
    }
    return recorded_;
  }

  std::string recorded() const { return output_file_.contents(); }
  std::string horn_lines() const { return horn_file_.contents(); }
  // Where each job ended; read once the run has ended.
  const std::vector<std::uint64_t>& job_ends() const { return recorder_.job_ends(); }

 private:
  PseudoTerminal pty_;
  MemoryFile output_file_;
  MemoryFile horn_file_;
  Options options_;
  PtyLine line_;
  Horn horn_;
  Recorder recorder_;
  struct sigaction previous_action_ {};
  bool recorded_ = false;
  std::atomic<bool> ended_ = false;
  std::thread thread_;
};

TEST(Recorder, TakesEveryByteIntoTheFileAndEndsOnceTheWriterHasClosed) {
  const std::vector<std::string> option_sets[] = {
      {"--exit-on-close"},
      {"--exit-on-close", "--rate", "40000"},
      {"--exit-on-close", "--rate", "40000", "--buffer", "1000"},
      {"--exit-on-close", "--printer", "dot-matrix"},
  };
  for (const std::vector<std::string>& words : option_sets) {
    RecorderRun run(words);
    const std::string bytes = all_byte_values(6000);
    const int writer = open_writer(run.pty());
    EXPECT_EQ(write_until_failure(writer, bytes).error, 0);
    close(writer);
    EXPECT_TRUE(run.wait()) << testing::PrintToString(words);
    EXPECT_TRUE(run.recorded() == bytes) << testing::PrintToString(words);
  }
}

// The laser's page time-out runs from the job's last byte: lines 0.8 s
// apart with a 2 s time-out are one job, though the last comes 2.4 s after
// the first. (A time-out from the first byte would end the job at 2 s.)
TEST(Recorder, PageTimeOutRunsFromTheJobsLastByte) {
  RecorderRun run({"--exit-on-close", "--printer", "laser", "--page-timeout", "2"});
  const int writer = open_writer(run.pty());
  const char* const lines[] = {"one\r\n", "two\r\n", "three\r\n", "four\r\n"};
  for (const char* line : lines) {
    if (line != lines[0]) std::this_thread::sleep_for(800ms);  // the pauses measured, not awaited
    EXPECT_EQ(write_until_failure(writer, line).error, 0);
  }
  close(writer);
  EXPECT_TRUE(run.wait());
  EXPECT_EQ(run.job_ends(), std::vector<std::uint64_t>{23});
}

TEST(Recorder, HangsUpTheLineAfterTheGivenBytesAndEnds) {
  RecorderRun run({"--hang-up-after", "100"});
  const std::string bytes = all_byte_values(1 << 20);  // far more than the line holds
  const int writer = open_writer(run.pty());
  EXPECT_EQ(write_until_failure(writer, bytes).error, EIO);  // a hung-up line
  close(writer);
  EXPECT_TRUE(run.wait());
  EXPECT_TRUE(run.recorded() == bytes.substr(0, 100));
}

TEST(Recorder, StopsTakingAfterTheGivenBytesAndTheSignalEndsTheRunWithThem) {
  RecorderRun run({"--stop-after", "10"});
  const int writer = open_writer(run.pty());
  // Held: the line is stopped long before it would be full.
  EXPECT_EQ(write_until_failure(writer, all_byte_values(1 << 20), 300ms).error, ETIMEDOUT);
  EXPECT_TRUE(run.end());
  EXPECT_TRUE(run.recorded() == all_byte_values(10));
  close(writer);
}

TEST(Recorder, SignalEndsTheRunWithEverythingAlreadySentWhateverTheRate) {
  // Ten bytes a second from a memory of 8 KiB: the memory takes its bytes in
  // more than one read, and the rest is still in the line, held, when the
  // signal comes. The line is taken as full once it has taken nothing for
  // 2 s: on a loaded machine the recorder's first read can come later than a
  // few hundred milliseconds.
  RecorderRun run({"--rate", "10", "--buffer", "8192"});
  const int writer = open_writer(run.pty());
  const std::string bytes = all_byte_values(1 << 20);
  const Written written = write_until_failure(writer, bytes, 2s);
  EXPECT_EQ(written.error, ETIMEDOUT);
  EXPECT_GT(written.count, 4096u);  // more than one read takes
  EXPECT_TRUE(run.end());
  EXPECT_TRUE(run.recorded() == bytes.substr(0, written.count)) << run.recorded().size();
  close(writer);
}

TEST(Recorder, SoundsTheHornForEachBellPrinted) {
  const struct {
    std::vector<std::string> words;
    std::string sent;
    int bells;
  } cases[] = {
      {{"--exit-on-close"}, "one\a two\a\r\n", 2},
      {{"--exit-on-close", "--rate", "1000"}, "no bell\r\n", 0},
      {{"--exit-on-close", "--printer", "laser"}, "page\a\f", 1},
  };
  for (const auto& c : cases) {
    RecorderRun run(c.words);
    const int writer = open_writer(run.pty());
    EXPECT_EQ(write_until_failure(writer, c.sent).error, 0);
    close(writer);
    EXPECT_TRUE(run.wait());
    const std::string lines = run.horn_lines();
    int bells = 0;
    for (std::size_t at = 0; (at = lines.find(" horn: the bell printed ", at)) != lines.npos; ++at)
      ++bells;
    EXPECT_EQ(bells, c.bells) << c.sent << ": " << lines;
  }
}

// The seconds after the first byte that each horn line gives.
std::vector<double> seconds_after_first_byte(const std::string& lines) {
  std::vector<double> seconds;
  const std::string before = " horn: the bell printed ";
  for (std::size_t at = 0; (at = lines.find(before, at)) != lines.npos; ++at) {
    seconds.push_back(std::stod(lines.substr(at + before.size())));
  }
  return seconds;
}

// Each job's horn counts from that job's own first byte: a second writer's
// bell, sent 0.5 s after the first job, is printed at once after its own
// first byte, and a bell printed after its job has ended (the printer still
// busy with it) counts from its own job's first byte too.
TEST(Recorder, HornCountsFromTheFirstByteOfItsOwnJob) {
  const struct {
    std::vector<std::string> words;
    std::string first_job;
    double first_bell;  // after the first job's first byte, by the pace
  } cases[] = {
      {{}, "one\a", 0},
      // 100 bytes a second: the bell is printed 0.03 s after the first
      // byte, after the first job has ended.
      {{"--rate", "100"}, "one\a", 0.03},
  };
  for (const auto& c : cases) {
    RecorderRun run(c.words);
    int writer = open_writer(run.pty());
    EXPECT_EQ(write_until_failure(writer, c.first_job).error, 0);
    close(writer);
    std::this_thread::sleep_for(500ms);  // the pause between the jobs, measured, not awaited
    writer = open_writer(run.pty());
    EXPECT_EQ(write_until_failure(writer, "two\a").error, 0);
    close(writer);
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (seconds_after_first_byte(run.horn_lines()).size() < 2 &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(5ms);
    }
    EXPECT_TRUE(run.end());
    const std::vector<double> seconds = seconds_after_first_byte(run.horn_lines());
    ASSERT_EQ(seconds.size(), 2u) << "waited 5 s for two horn lines: " << run.horn_lines();
    EXPECT_GE(seconds[0], c.first_bell) << run.horn_lines();
    EXPECT_LT(seconds[0], 0.4) << run.horn_lines();
    EXPECT_LT(seconds[1], 0.4) << "the second job's bell from its own first byte: "
                               << run.horn_lines();
  }
}

TEST(Recorder, OutputFileThatFailsEndsTheRunWithFalse) {
  const int unwritable = open("/dev/null", O_RDONLY | O_CLOEXEC);
  RecorderRun run({"--exit-on-close"}, unwritable);
  const int writer = open_writer(run.pty());
  EXPECT_EQ(write_until_failure(writer, "x").error, 0);
  EXPECT_FALSE(run.wait());
  close(writer);
  close(unwritable);
}

}  // namespace
}  // namespace kveltar::emulator

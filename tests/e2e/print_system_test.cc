// Printers behind the print system, in a real terminal: whole runs through a
// private print scheduler (Debian's cupsd) by "cups:NAME" and by "ipp://",
// whose printer gets exactly the bytes a device gets, and the destinations
// that are not there.
#include <cups/cups.h>
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <thread>

#include "testing/loopback_listener.h"
#include "testing/print_server_process.h"
#include "testing/recording_socket_printer.h"
#include "testing/slow_link.h"
#include "tests/e2e/faked_clock.h"
#include "tests/e2e/harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using kveltar::PrintServerProcess;
using kveltar::RecordingSocketPrinter;

// One whole measurement's answers.
struct RunCase {
  const char* name;
  bool by_queue_name;     // "cups:kv", else the queue's "ipp://" URI
  const char* data_file;  // "1" normal, "2" wide
  const char* laser;
  bool feature;  // Esc, E as the special feature
};

// Names the case in test output.
void PrintTo(const RunCase& run, std::ostream* out) { *out << run.name; }

// A whole measurement in a terminal of its own, on the faked clock: the
// dialogue's answers, the run from 12:00:00 to 150.50 s later, the report
// and the key that ends the program normally.
void measure(const ScratchDir& dir, const FakedClock& clock, const std::string& lpt1,
             std::map<std::string, std::string> env, const RunCase& run) {
  Terminal terminal;
  env["LPT1"] = lpt1;
  clock.set(START_TIME);
  terminal.start_program(dir, env);
  ASSERT_TRUE(terminal.wait_for_text("Select printer speed test data file: "))
      << terminal.snapshot().dump();
  answer(terminal, run.data_file, "make and model: ");
  answer(terminal, "Model", "Is this a Laser Printer? (Y/N) ");
  answer(terminal, run.laser, "Press [Ins] key for ASCII 0.");
  if (run.feature) {
    terminal.press({"M-E"});
    ASSERT_TRUE(terminal.wait_for_text("[ 27 ][ 69 ]")) << terminal.snapshot().dump();
    terminal.press({"End"});
    answer(terminal, "Emphasized", START_PROMPT_END);
  } else {
    terminal.press({"End"});
    ASSERT_TRUE(terminal.wait_for_text(START_PROMPT_END)) << terminal.snapshot().dump();
  }
  start_run(terminal);
  clock.set(STOP_TIME_150_50);
  stop_run(terminal);
  terminal.press({"Space"});
  EXPECT_EQ(terminal.wait_for_exit(), EXIT_NORMAL) << terminal.snapshot().dump();
  expect_terminal_given_back(terminal);
}

class PrintSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!PrintServerProcess::available()) GTEST_SKIP() << "the print scheduler must start as root";
    server_ = std::make_unique<PrintServerProcess>(
        PrintServerProcess::Options{.queues = {{"kv", printer_.device_uri()}}, .backends = {}});
    dir_.write("KVELTARN.ASC", normal_letter());
    dir_.write("KVELTARW.ASC", read_file(fs::path(KVELTAR_DATA_DIR) / "KVELTARW.ASC"));
  }
  // The faked clock and the private server as the user's print server.
  std::map<std::string, std::string> environment() const {
    std::map<std::string, std::string> env = clock_.environment();
    env["CUPS_SERVER"] = server_->server();
    return env;
  }

  ScratchDir dir_;
  FakedClock clock_{dir_};
  RecordingSocketPrinter printer_;
  std::unique_ptr<PrintServerProcess> server_;
};

class PrintSystemRun : public PrintSystemTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(PrintSystemRun, PrinterGetsTheBytesADeviceGets) {
  const RunCase& run = GetParam();
  EmulatedPrinter device(dir_);
  ASSERT_NO_FATAL_FAILURE(measure(dir_, clock_, device.device(), clock_.environment(), run));
  // The report ends with a form feed: the device has it all once that came.
  std::string device_bytes;
  for (int wait = 0; wait < 100 && !device_bytes.ends_with('\f'); ++wait) {
    device.wait_for_bytes(device_bytes.size() + 1, 100ms);
    device_bytes = device.bytes();
  }
  ASSERT_TRUE(device_bytes.ends_with('\f'));

  const std::string lpt1 = run.by_queue_name ? "cups:kv" : server_->queue_uri("kv");
  ASSERT_NO_FATAL_FAILURE(measure(dir_, clock_, lpt1, environment(), run));
  EXPECT_EQ(printer_.bytes_when(device_bytes.size()), device_bytes) << server_->log();
  // A job for each stretch between two waits: the feature before the start
  // prompt, the run, the report.
  const PrintServerProcess::Job job{"kveltar Model", cupsUser()};
  EXPECT_EQ(server_->jobs("kv"), std::vector(run.feature ? 3 : 2, job)) << server_->log();
}

INSTANTIATE_TEST_SUITE_P(
    WholeRuns, PrintSystemRun,
    ::testing::Values(RunCase{"QueueByNameNormalText", true, "1", "n", false},
                      RunCase{"QueueByUriLaserWithFeature", false, "1", "y", true},
                      RunCase{"QueueByNameWideTextWithFeature", true, "2", "n", true}),
    [](const auto& info) { return std::string(info.param.name); });

// A destination that is not there: "Device unavailable" when the first byte
// is sent, at the start key, with a row saying which.
struct AbsentCase {
  const char* name;
  // LPT1 and the row, given the server's "127.0.0.1:PORT".
  std::string (*lpt1)(const std::string& server);
  std::string (*row)(const std::string& server);
  bool server_down;
};

void PrintTo(const AbsentCase& absent, std::ostream* out) { *out << absent.name; }

class AbsentDestination : public ProgramTest, public ::testing::WithParamInterface<AbsentCase> {};

TEST_P(AbsentDestination, IsUnavailableAtOnceWithARowSayingWhich) {
  if (!PrintServerProcess::available()) GTEST_SKIP() << "the print scheduler must start as root";
  auto server = std::make_unique<PrintServerProcess>(PrintServerProcess::Options{});
  const std::string address = server->server();
  if (GetParam().server_down) server.reset();
  start(GetParam().lpt1(address), {{"CUPS_SERVER", address}});
  reach_start_prompt();
  terminal_.type("\rx");
  expect_end(14,
             {"", fatal_message_row("Device unavailable", "4000:0001"), "", GetParam().row(address),
              "", EXIT_PROMPT},
             EXIT_FATAL, 5s);
}

INSTANTIATE_TEST_SUITE_P(
    Destinations, AbsentDestination,
    ::testing::Values(
        AbsentCase{"UnknownQueue", [](const std::string&) { return std::string("cups:nosuch"); },
                   [](const std::string& server) {
                     return "No such printer: ipp://" + server + "/printers/nosuch";
                   },
                   false},
        AbsentCase{"UnknownIppPrinter",
                   [](const std::string& server) { return "ipp://" + server + "/printers/x"; },
                   [](const std::string& server) {
                     return "No such printer: ipp://" + server + "/printers/x";
                   },
                   false},
        AbsentCase{"ServerDown", [](const std::string&) { return std::string("cups:kv"); },
                   [](const std::string& server) {
                     return "The print server " + server + " does not answer";
                   },
                   true},
        AbsentCase{"NameThatCannotBeParsed",
                   [](const std::string&) { return std::string("ipp://printer"); },
                   [](const std::string&) {
                     return std::string("\"ipp://printer\" is no print queue or IPP printer name");
                   },
                   false},
        // The queue as typed, not as the URI encodes it (%2551).
        AbsentCase{"QueueNameWithAPercent",
                   [](const std::string&) { return std::string("cups:%51"); },
                   [](const std::string& server) {
                     return "No such printer: ipp://" + server + "/printers/%51";
                   },
                   false},
        // The server would read the queue's name up to the encoded NUL: "kv".
        AbsentCase{"EncodedControlByte",
                   [](const std::string& server) { return "ipp://" + server + "/printers/kv%00"; },
                   [](const std::string& server) {
                     return "\"ipp://" + server +
                            "/printers/kv%00\" is no print queue or IPP printer name";
                   },
                   false},
        AbsentCase{"IPv6ServerThatIsNotThere",
                   [](const std::string&) { return std::string("ipps://[::1]:1/printers/kv"); },
                   [](const std::string&) {
                     return std::string("The print server [::1]:1 does not answer");
                   },
                   false}),
    [](const auto& info) { return std::string(info.param.name); });

// A port libcups would quietly replace by its default (631) is refused as
// the user gave it.
using UnusableServer = ProgramTest;

TEST_F(UnusableServer, PortZeroInCupsServerIsRefusedAsGiven) {
  start("cups:kv", {{"CUPS_SERVER", "127.0.0.1:0"}});
  reach_start_prompt();
  terminal_.type("\rx");
  expect_end(14,
             {"", fatal_message_row("Device unavailable", "4000:0001"), "",
              "The print server 127.0.0.1:0 (CUPS_SERVER) has no port 1..65535", "", EXIT_PROMPT},
             EXIT_FATAL);
}

// The failure point of a printer that fails while the program waits for the key.
constexpr char WATCH_FAILED[] = "4000:0005";
// The row of the reminder after the normal-width dialogue.
constexpr int REMINDER_ROW = 15;
constexpr auto NO_PROGRESS_TIMEOUT = 30s;

// The print system's name of the emulator on its socket: "socket://127.0.0.1:PORT".
std::string socket_uri(const EmulatedPrinter& printer) {
  std::string uri = printer.device();
  return uri.replace(0, uri.find("://"), "socket");
}

// A backend that takes its job, says the printer is out of paper and keeps
// the job printing until it is ended.
constexpr char EMPTY_BACKEND[] =
    "#!/bin/sh\n"
    "if [ $# -eq 0 ]; then echo 'direct empty \"Unknown\" \"out of paper\"'; exit 0; fi\n"
    "echo 'STATE: +media-empty-error' >&2\n"
    "cat >/dev/null\nexec sleep 600\n";

// A run through the queue "kv" of a private server to the printer emulator
// on its socket, at 100 characters a second, so that the run's job is
// still printing while the operator waits for the horn; the queue "empty"
// has a printer out of paper.
class PrintSystemWatch : public ProgramTest {
 protected:
  void SetUp() override {
    if (!PrintServerProcess::available()) GTEST_SKIP() << "the print scheduler must start as root";
    server_ = std::make_unique<PrintServerProcess>(PrintServerProcess::Options{
        .queues = {{"kv", socket_uri(printer_)}, {"empty", "empty://printer"}},
        .backends = {{"empty", EMPTY_BACKEND}}});
  }
  // The letter's run started through the queue; returns once the reminder shows.
  void run_letter(const std::string& queue) {
    start("cups:" + queue, {{"CUPS_SERVER", server_->server()}}, normal_letter());
    reach_start_prompt();
    start_run();
  }
  // The run's end below the reminder: the message row, the printer's row,
  // the exit prompt, no report.
  void expect_failure_below_the_reminder(const std::string& message, const std::string& row,
                                         std::chrono::milliseconds timeout = 10s) {
    ASSERT_TRUE(terminal_.wait_for_text(EXIT_PROMPT, timeout)) << terminal_.snapshot().dump();
    EXPECT_EQ(terminal_.snapshot().dump().find("Elapsed time"), std::string::npos)
        << terminal_.snapshot().dump();
    expect_end(REMINDER_ROW,
               {STOP_REMINDER, fatal_message_row(message, WATCH_FAILED), "", row, "", EXIT_PROMPT},
               EXIT_FATAL);
  }

  EmulatedPrinter printer_{dir_, {"--listen", "0", "--rate", "100"}};
  std::unique_ptr<PrintServerProcess> server_;
};

TEST_F(PrintSystemWatch, JobCanceledMidRunIsAFault) {
  run_letter("kv");
  ASSERT_TRUE(printer_.wait_for_bytes(10)) << server_->log();
  ASSERT_EQ(server_->run_client({"cancel", "-a", "kv"}), 0);
  expect_failure_below_the_reminder("Device fault", "Print job 1 was canceled");
}

TEST_F(PrintSystemWatch, PrinterOutOfPaperEndsTheRun) {
  run_letter("empty");
  expect_failure_below_the_reminder("Out of paper", "The printer reports media-empty-error");
  // The failed run's job does not go on printing after the program.
  EXPECT_EQ(server_->unfinished_jobs("empty"), std::vector<int>{}) << server_->log();
}

TEST_F(PrintSystemWatch, ServerGoneIsAFault) {
  run_letter("kv");
  const std::string server = server_->server();
  server_->stop();
  expect_failure_below_the_reminder("Device fault", "The print server " + server + " has gone");
}

TEST_F(PrintSystemWatch, DisabledQueueTimesOut) {
  start("cups:kv", {{"CUPS_SERVER", server_->server()}}, normal_letter());
  reach_start_prompt();
  ASSERT_EQ(server_->run_client({"cupsdisable", "kv"}), 0);
  start_run();
  const auto reminder_at = std::chrono::steady_clock::now();
  expect_failure_below_the_reminder("Device timeout", "The printer reports paused for 30 s",
                                    NO_PROGRESS_TIMEOUT + 20s);
  EXPECT_GE(std::chrono::steady_clock::now() - reminder_at, NO_PROGRESS_TIMEOUT);
  EXPECT_EQ(printer_.bytes(), "");
}

// A key long before the time-out, while the queue is disabled: nothing was
// printed, so the run ends with "Device timeout" and the reason at the key,
// with no figures.
TEST_F(PrintSystemWatch, KeyWhileTheQueueIsDisabledGivesNoFigures) {
  start("cups:kv", {{"CUPS_SERVER", server_->server()}}, normal_letter());
  reach_start_prompt();
  ASSERT_EQ(server_->run_client({"cupsdisable", "kv"}), 0);
  start_run();
  const auto key_at = std::chrono::steady_clock::now();
  press_stop_key(terminal_);
  ASSERT_TRUE(terminal_.wait_for_text(EXIT_PROMPT, 10s)) << terminal_.snapshot().dump();
  EXPECT_LT(std::chrono::steady_clock::now() - key_at, 5s);
  // The key comes 50 ms after the reminder: the looks before it have
  // counted no whole second of the stall, or one where the key came late.
  const std::string row = terminal_.snapshot().row(REMINDER_ROW + 3);
  EXPECT_TRUE(std::regex_match(row, std::regex("The printer reports paused( for 1 s)?"))) << row;
  expect_failure_below_the_reminder("Device timeout", row);
  EXPECT_EQ(printer_.bytes(), "");
}

// Through the print system a printer that stops reading cannot be told from
// a slow one: the job stays printing, with no reason given, and no time-out
// comes. The operator's key still stops the clock, and the report's job,
// once the print system has it, lets the program end.
TEST_F(PrintSystemWatch, PrinterThatStopsReadingHoldsNeitherTheRunNorTheEnd) {
  EmulatedPrinter stopping(dir_, {"--listen", "0", "--stop-after", "100"});
  ASSERT_EQ(server_->run_client({"lpadmin", "-p", "stops", "-v", socket_uri(stopping), "-E"}), 0);
  run_letter("stops");
  EXPECT_FALSE(terminal_.wait_for_text(EXIT_PROMPT, NO_PROGRESS_TIMEOUT + 5s))
      << terminal_.snapshot().dump();
  terminal_.press({"Space"});
  ASSERT_TRUE(terminal_.wait_for_text(REPORT_PROMPT)) << terminal_.snapshot().dump();
  terminal_.press({"Space"});
  EXPECT_EQ(terminal_.wait_for_exit(), EXIT_NORMAL);
  EXPECT_EQ(stopping.bytes(), normal_letter().substr(0, 100));
}

// The print server under faults, on the faked clock: a server that stops
// answering, one that reloads, one that wants a password, a port that
// takes connections and answers nothing.
class PrintSystemFaults : public PrintSystemWatch {
 protected:
  // The letter's run through the queue from START_TIME, up to the reminder.
  void run_letter_on_the_clock(const std::string& queue) {
    std::map<std::string, std::string> env = clock_.environment();
    env["CUPS_SERVER"] = server_->server();
    start("cups:" + queue, env, normal_letter());
    reach_start_prompt();
    clock_.set(START_TIME);
    start_run();
  }
  // The report's elapsed time, then the key that ends the program normally.
  void expect_report_of_150_50_seconds() {
    const Snapshot report = wait_for_report();
    EXPECT_EQ(report.row(11), "     Elapsed time:           150.50 seconds.") << report.dump();
    leave_report();
    EXPECT_EQ(terminal_.wait_for_exit(), EXIT_NORMAL) << terminal_.snapshot().dump();
  }

  FakedClock clock_{dir_};
};

// The server stops answering (SIGSTOP) while the run's job prints and the
// program looks at it: the key is read the moment it comes, though a look
// waits on the server, and the clock with it. The clock is moved on half a
// second after the key: a key read late would give the later time.
TEST_F(PrintSystemFaults, KeyWhileTheServerAnswersNothingStopsTheClockAtOnce) {
  run_letter_on_the_clock("kv");
  ASSERT_TRUE(printer_.wait_for_bytes(10)) << server_->log();
  server_->suspend();
  std::this_thread::sleep_for(1500ms);  // the looks wait on the server now
  clock_.set(STOP_TIME_150_50);
  terminal_.press({"Space"});
  std::this_thread::sleep_for(500ms);
  clock_.set("2026-12-20 12:05:00");
  server_->resume();
  expect_report_of_150_50_seconds();
}

// A reload (SIGHUP, as lpadmin and log rotation send) right after the
// printer has had the whole run closes the program's connection: it opens
// a new one, and the looks and the report go on.
TEST_F(PrintSystemFaults, ReloadRightAfterTheRunIsNoFault) {
  EmulatedPrinter fast(dir_, {"--listen", "0"});
  ASSERT_EQ(server_->run_client({"lpadmin", "-p", "fast", "-v", socket_uri(fast), "-E"}), 0);
  run_letter_on_the_clock("fast");
  ASSERT_TRUE(fast.wait_for_bytes(normal_letter().size())) << server_->log();
  server_->reload();
  std::this_thread::sleep_for(1500ms);  // looks before, during and after the reload
  clock_.set(STOP_TIME_150_50);
  terminal_.press({"Space"});
  expect_report_of_150_50_seconds();
}

// A slow link (100 bytes a second) between the program and the server: the
// run's job takes some 40 s to reach the server, and the program waits for
// it while its bytes move, with no "has gone" and no time-out; the run goes
// on to its report.
TEST_F(PrintSystemFaults, SlowLinkToTheServerIsNoFault) {
  const kveltar::SlowLink link(server_->port(), 100);
  std::map<std::string, std::string> env = clock_.environment();
  env["CUPS_SERVER"] = "127.0.0.1:" + std::to_string(link.port());
  start("cups:kv", env, normal_letter());
  reach_start_prompt();
  clock_.set(START_TIME);
  const auto started = std::chrono::steady_clock::now();
  terminal_.press({"Enter"});
  ASSERT_TRUE(terminal_.wait_for_text(STOP_REMINDER, 90s)) << terminal_.snapshot().dump();
  EXPECT_GE(std::chrono::steady_clock::now() - started, NO_PROGRESS_TIMEOUT)
      << "the letter takes some 40 s on the link";
  clock_.set(STOP_TIME_150_50);
  terminal_.press({"Space"});
  ASSERT_TRUE(terminal_.wait_for_text(REPORT_PROMPT, 60s)) << terminal_.snapshot().dump();
  expect_report_of_150_50_seconds();
}

// Print servers that refuse the run at the start key, "Device unavailable"
// with a row saying why, within the answer time-out of 5 s.
class PrintServerRefusal : public ProgramTest {
 protected:
  // The start key with LPT1 as given, the failure's end after it; the time
  // from the key to the exit prompt.
  std::chrono::steady_clock::duration expect_unavailable_at_the_start_key(
      const std::string& lpt1, const std::string& address, const std::string& location,
      const std::string& row) {
    start(lpt1, {{"CUPS_SERVER", address}});
    reach_start_prompt();
    const auto started = std::chrono::steady_clock::now();
    terminal_.type("\rx");
    EXPECT_TRUE(terminal_.wait_for_text(EXIT_PROMPT, 8s)) << terminal_.snapshot().dump();
    const auto waited = std::chrono::steady_clock::now() - started;
    expect_end(14,
               {"", fatal_message_row("Device unavailable", location), "", row, "", EXIT_PROMPT},
               EXIT_FATAL);
    return waited;
  }
};

// No password is ever asked for: the first job's request is refused.
TEST_F(PrintServerRefusal, ServerThatWantsAPasswordSaysSo) {
  if (!PrintServerProcess::available()) GTEST_SKIP() << "the print scheduler must start as root";
  RecordingSocketPrinter printer;
  const PrintServerProcess server(
      {.queues = {{"kv", printer.device_uri()}}, .backends = {}, .password_for_jobs = true});
  expect_unavailable_at_the_start_key("cups:kv", server.server(), "4000:0002",
                                      "The print server " + server.server() + " wants a password");
}

// A port that takes the connection and never answers: the row says so once
// the answer time-out has passed, not a second later; over encryption too,
// where libcups alone waits 10 s for the handshake.
class SilentPort : public PrintServerRefusal, public testing::WithParamInterface<std::string> {};

TEST_P(SilentPort, DoesNotAnswerAfterFiveSeconds) {
  const kveltar::LoopbackListener silent({.backlog = 4});
  const std::string address = "127.0.0.1:" + std::to_string(silent.port());
  const auto waited = expect_unavailable_at_the_start_key(
      GetParam() + "://" + address + "/printers/kv", address, "4000:0001",
      "The print server " + address + " does not answer");
  EXPECT_GE(waited, 4900ms);
  EXPECT_LT(waited, 5900ms) << "no wait of a second for a \"continue\" first";
}

INSTANTIATE_TEST_SUITE_P(Schemes, SilentPort, testing::Values("ipp", "ipps"));

}  // namespace
}  // namespace e2e

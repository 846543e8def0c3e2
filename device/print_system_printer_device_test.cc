// Tests of the printer behind the print system against a private print
// scheduler (Debian's cupsd) whose raw queues print to a loopback printer.
#include "device/print_system_printer_device.h"

#include <cups/cups.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "device/wait_hook.h"
#include "testing/loopback_listener.h"
#include "testing/print_server_process.h"
#include "testing/recording_socket_printer.h"
#include "testing/scoped_variable.h"
#include "testing/slow_link.h"

namespace kveltar::device {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;

// A backend that keeps its job printing until it is ended, after saying
// what the printer reports (nothing when STATE is empty).
std::string holding_backend(const std::string& scheme, const std::string& state) {
  return "#!/bin/sh\n"
         "if [ $# -eq 0 ]; then echo 'direct " +
         scheme + " \"Unknown\" \"test\"'; exit 0; fi\n" +
         (state.empty() ? "" : "echo 'STATE: +" + state + "' >&2\n") +
         "cat >/dev/null\nexec sleep 600\n";
}

// Short times, so that the tests see a time-out within seconds.
constexpr PrintSystemPrinterDevice::Timeouts QUICK{2s, 2s, 50ms};

class PrintSystemPrinterDeviceTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!PrintServerProcess::available()) GTEST_SKIP() << "the print scheduler must start as root";
    server_ = std::make_unique<PrintServerProcess>(PrintServerProcess::Options{
        .queues = {{"kv", printer_.device_uri()},
                   {"holding", "holding://printer"},
                   {"empty", "empty://printer"},
                   {"connecting", "connecting://printer"}},
        .backends = {{"holding", holding_backend("holding", "")},
                     {"empty", holding_backend("empty", "media-empty-error")},
                     {"connecting", holding_backend("connecting", "connecting-to-device")}}});
  }
  PrintServer user_server() const { return {"127.0.0.1", server_->port()}; }
  PrintSystemPrinterDevice device(const std::string& name) const {
    return PrintSystemPrinterDevice(name, user_server(), QUICK);
  }
  // Calls watch() until it fails or the time is up.
  static std::optional<DeviceFailure> watch_for(PrintSystemPrinterDevice& printer,
                                                milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      if (const auto failure = printer.watch()) return failure;
      std::this_thread::sleep_for(10ms);
    }
    return std::nullopt;
  }
  // Prints one job whose backend keeps it printing.
  static void print_a_job(PrintSystemPrinterDevice& printer) {
    ASSERT_EQ(printer.open(), std::nullopt) << printer.failure_row();
    ASSERT_EQ(printer.write_bytes("a line\r\n"), std::nullopt) << printer.failure_row();
    ASSERT_EQ(printer.flush(), std::nullopt) << printer.failure_row();
  }

  RecordingSocketPrinter printer_;
  std::unique_ptr<PrintServerProcess> server_;
};

// Every byte value, so that nothing is translated on the way.
std::string every_byte() {
  std::string bytes;
  for (int value = 0; value < 256; ++value) bytes.push_back(static_cast<char>(value));
  return bytes;
}

TEST_F(PrintSystemPrinterDeviceTest, JobsReachThePrinterUnchangedAndInOrder) {
  const std::string feature =
      "\x1b"
      "E";
  const std::string run = every_byte() + std::string(20'000, 'x') + "\x07\r\n";
  const std::string report = "report\r\n\x0c";
  for (const std::string& name : {std::string("cups:kv"), server_->queue_uri("kv")}) {
    const std::string before = printer_.bytes_when(0);
    PrintSystemPrinterDevice printer = device(name);
    printer.name_jobs("Acme Model 7");
    ASSERT_EQ(printer.open(), std::nullopt) << name << ": " << printer.failure_row();
    EXPECT_EQ(printer.write_bytes(feature), std::nullopt) << name;
    EXPECT_EQ(printer.flush(), std::nullopt) << name;
    EXPECT_EQ(printer.write_bytes(run.substr(0, 300)), std::nullopt) << name;
    EXPECT_EQ(printer.write_bytes(run.substr(300)), std::nullopt) << name;
    EXPECT_EQ(printer.flush(), std::nullopt) << name;
    EXPECT_EQ(printer.write_bytes(report), std::nullopt) << name;
    EXPECT_EQ(printer.drain(), std::nullopt) << name;
    const std::string expected = before + feature + run + report;
    EXPECT_EQ(printer_.bytes_when(expected.size()), expected) << name << "\n" << server_->log();
    EXPECT_EQ(watch_for(printer, 1s), std::nullopt) << name << ": " << printer.failure_row();
    printer.close();
  }
}

TEST_F(PrintSystemPrinterDeviceTest, JobsAreNamedAfterTheModelForTheLoginUser) {
  PrintSystemPrinterDevice printer = device("cups:kv");
  printer.name_jobs("Acme Model 7\x81");
  ASSERT_EQ(printer.open(), std::nullopt) << printer.failure_row();
  for (const char* stretch : {"\x1b"
                              "E",
                              "text\r\n\x07\r\n", "report\f"}) {
    ASSERT_EQ(printer.write_bytes(stretch), std::nullopt) << printer.failure_row();
    ASSERT_EQ(printer.flush(), std::nullopt) << printer.failure_row();
  }
  printer_.bytes_when(18);  // every job has reached the backend
  const PrintServerProcess::Job job{"kveltar Acme Model 7?", cupsUser()};
  EXPECT_EQ(server_->jobs("kv"), (std::vector{job, job, job}));
}

TEST_F(PrintSystemPrinterDeviceTest, AbsentDestinationsAreUnavailableAtOnceWithARow) {
  const std::string unused_port = std::to_string(LoopbackListener().port());
  struct Case {
    std::string name;
    std::string row;
  };
  const Case cases[] = {
      {"cups:nosuch",
       "No such printer: ipp://127.0.0.1:" + std::to_string(server_->port()) + "/printers/nosuch"},
      {server_->queue_uri("nosuch"), "No such printer: " + server_->queue_uri("nosuch")},
      {"ipp://127.0.0.1:" + unused_port + "/printers/kv",
       "The print server 127.0.0.1:" + unused_port + " does not answer"},
      {"cups:two words", "\"cups:two words\" is no print queue or IPP printer name"},
      {"ipp://printer", "\"ipp://printer\" is no print queue or IPP printer name"},
      {"cups:\x1b[2J", "\"cups:?[2J\" is no print queue or IPP printer name"},
      // A long host: the name shortened, the reason kept.
      {"ipp://" + std::string(200, 'h') + ".invalid/printers/kv",
       "The print server " + std::string(77, 'h') + "..." + std::string(28, 'h') +
           ".invalid:631 does not answer"},
  };
  for (const Case& test : cases) {
    PrintSystemPrinterDevice printer = device(test.name);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(printer.open(), DeviceFailure::UNAVAILABLE) << test.name;
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s) << test.name;
    EXPECT_EQ(printer.failure_row(), test.row) << test.name;
  }
}

// A server that takes the connection and never answers: unavailable once
// the answer time-out has passed, the program's wait hook run meanwhile.
// An encrypted one too, where libcups alone waits 10 s for its handshake.
TEST(PrintSystemPrinterDevice, ServerThatNeverAnswersIsUnavailableAfterTheAnswerTimeout) {
  LoopbackListener silent({.backlog = 4});
  const std::string address = "127.0.0.1:" + std::to_string(silent.port());
  for (const std::string& name : {std::string("cups:kv"), "ipps://" + address + "/printers/kv"}) {
    int hook_runs = 0;
    const auto previous = set_wait_hook([&hook_runs] { ++hook_runs; });
    PrintSystemPrinterDevice printer(name, {"127.0.0.1", silent.port()}, QUICK);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(printer.open(), DeviceFailure::UNAVAILABLE) << name;
    const auto waited = std::chrono::steady_clock::now() - started;
    set_wait_hook(previous);
    EXPECT_GE(waited, QUICK.answer - 100ms) << name;
    EXPECT_LT(waited, QUICK.answer + 500ms) << name << ": no wait of a second for a \"continue\"";
    EXPECT_GE(hook_runs, 10) << name << ": the hook runs every 50 ms of the wait";
    EXPECT_EQ(printer.failure_row(), "The print server " + address + " does not answer") << name;
  }
}

TEST_F(PrintSystemPrinterDeviceTest, QueueThatRefusesJobsIsUnavailable) {
  ASSERT_EQ(server_->run_client({"cupsreject", "kv"}), 0);
  PrintSystemPrinterDevice printer = device("cups:kv");
  EXPECT_EQ(printer.open(), DeviceFailure::UNAVAILABLE);
  EXPECT_EQ(printer.failure_row(), server_->queue_uri("kv") + " is not accepting jobs");
}

TEST_F(PrintSystemPrinterDeviceTest, PrinterOutOfPaperEndsTheWatch) {
  PrintSystemPrinterDevice printer = device("cups:empty");
  print_a_job(printer);
  EXPECT_EQ(watch_for(printer, 10s), DeviceFailure::OUT_OF_PAPER) << server_->log();
  EXPECT_EQ(printer.failure_row(), "The printer reports media-empty-error");
}

TEST_F(PrintSystemPrinterDeviceTest, CanceledJobIsAFault) {
  PrintSystemPrinterDevice printer = device("cups:holding");
  print_a_job(printer);
  EXPECT_EQ(watch_for(printer, 300ms), std::nullopt) << printer.failure_row();
  ASSERT_EQ(server_->run_client({"cancel", "-a", "holding"}), 0);
  EXPECT_EQ(watch_for(printer, 5s), DeviceFailure::FAULT);
  EXPECT_EQ(printer.failure_row().substr(0, 10), "Print job ");
  EXPECT_TRUE(printer.failure_row().ends_with(" was canceled")) << printer.failure_row();
}

TEST_F(PrintSystemPrinterDeviceTest, DisabledQueueTimesOutAfterTheNoProgressTime) {
  ASSERT_EQ(server_->run_client({"cupsdisable", "holding"}), 0);
  PrintSystemPrinterDevice printer = device("cups:holding");
  print_a_job(printer);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(watch_for(printer, 10s), DeviceFailure::TIMEOUT);
  EXPECT_GE(std::chrono::steady_clock::now() - started, QUICK.no_progress - QUICK.look_interval);
  EXPECT_EQ(printer.failure_row(), "The printer reports paused for 2 s");
}

// A key that comes while the queue is disabled ends the run at once, no
// matter how short a time the looks before it had counted the stall; a
// second or more of it is in the row.
TEST_F(PrintSystemPrinterDeviceTest, DisabledQueueAtTheStopTimesOutAtOnce) {
  struct Case {
    milliseconds watched;
    std::string row;
  };
  const Case cases[] = {
      {0ms, "The printer reports paused"},
      {1'500ms, "The printer reports paused for 1 s"},
  };
  ASSERT_EQ(server_->run_client({"cupsdisable", "holding"}), 0);
  for (const Case& test : cases) {
    PrintSystemPrinterDevice printer = device("cups:holding");
    print_a_job(printer);
    EXPECT_EQ(watch_for(printer, test.watched), std::nullopt) << printer.failure_row();
    const auto started = SteadyClock::now();
    EXPECT_EQ(printer.confirm_stop(), DeviceFailure::TIMEOUT) << test.row;
    EXPECT_LT(SteadyClock::now() - started, QUICK.no_progress / 2) << test.row;
    EXPECT_EQ(printer.failure_row(), test.row);
  }
}

// A backend connecting passes by itself: at the stop it is a failure only
// once the looks before have counted a second of it.
TEST_F(PrintSystemPrinterDeviceTest, BackendConnectingAtTheStopFailsOnlyOnceItLasted) {
  PrintSystemPrinterDevice watched = device("cups:connecting");
  print_a_job(watched);
  EXPECT_EQ(watch_for(watched, 1'500ms), std::nullopt) << watched.failure_row();
  PrintSystemPrinterDevice unwatched = device("cups:connecting");
  print_a_job(unwatched);
  EXPECT_EQ(unwatched.confirm_stop(), std::nullopt) << unwatched.failure_row();
  EXPECT_EQ(watched.confirm_stop(), DeviceFailure::TIMEOUT) << server_->log();
  EXPECT_EQ(watched.failure_row(), "The printer reports connecting-to-device for 1 s");
}

// Once the job has completed the printer is not asked: a queue disabled
// after it printed is no failure of the run.
TEST_F(PrintSystemPrinterDeviceTest, NothingToConfirmOnceTheJobHasCompleted) {
  PrintSystemPrinterDevice printer = device("cups:kv");
  print_a_job(printer);
  EXPECT_EQ(printer_.bytes_when(8), "a line\r\n");
  const auto deadline = SteadyClock::now() + 10s;
  while (!server_->unfinished_jobs("kv").empty() && SteadyClock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_EQ(server_->unfinished_jobs("kv"), std::vector<int>{}) << server_->log();
  ASSERT_EQ(server_->run_client({"cupsdisable", "kv"}), 0);
  EXPECT_EQ(printer.confirm_stop(), std::nullopt) << printer.failure_row();
}

// A server too slow to answer at the stop is no failure, the printer may
// have printed; one that has gone is a fault, as at any look.
TEST_F(PrintSystemPrinterDeviceTest, SilentServerAtTheStopIsNoFailureAGoneOneIsAFault) {
  PrintSystemPrinterDevice printer = device("cups:holding");
  print_a_job(printer);
  server_->suspend();
  const auto started = SteadyClock::now();
  const auto failure = printer.confirm_stop();
  const auto waited = SteadyClock::now() - started;
  server_->resume();
  EXPECT_EQ(failure, std::nullopt) << printer.failure_row();
  EXPECT_LT(waited, 1s) << "the jobs and the printer asked, each waiting 100 ms for an answer";
  server_->stop();
  EXPECT_EQ(printer.confirm_stop(), DeviceFailure::FAULT);
  EXPECT_EQ(printer.failure_row(),
            "The print server 127.0.0.1:" + std::to_string(server_->port()) + " has gone");
}

TEST_F(PrintSystemPrinterDeviceTest, ServerGoneIsAFault) {
  PrintSystemPrinterDevice printer = device("cups:holding");
  print_a_job(printer);
  server_->stop();
  EXPECT_EQ(watch_for(printer, 5s), DeviceFailure::FAULT);
  EXPECT_EQ(printer.failure_row(),
            "The print server 127.0.0.1:" + std::to_string(server_->port()) + " has gone");
}

// A server that is there but answers nothing is no server gone: the looks
// count it as a stall, and it times out after the no-progress time.
TEST_F(PrintSystemPrinterDeviceTest, ServerThatStopsAnsweringTimesOut) {
  PrintSystemPrinterDevice printer = device("cups:holding");
  print_a_job(printer);
  server_->suspend();
  const auto started = std::chrono::steady_clock::now();
  const auto failure = watch_for(printer, 10s);
  const auto waited = std::chrono::steady_clock::now() - started;
  server_->resume();
  EXPECT_EQ(failure, DeviceFailure::TIMEOUT) << printer.failure_row();
  EXPECT_GE(waited, QUICK.no_progress - QUICK.look_interval);
  EXPECT_EQ(printer.failure_row(), "The print server 127.0.0.1:" + std::to_string(server_->port()) +
                                       " does not answer for 2 s");
}

TEST_F(PrintSystemPrinterDeviceTest, NothingToWatchOnceEveryJobIsDone) {
  PrintSystemPrinterDevice printer = device("cups:kv");
  print_a_job(printer);
  EXPECT_EQ(printer_.bytes_when(8), "a line\r\n");
  server_->stop();
  // The job may be seen completed only at the first look after the bytes.
  const auto failure = watch_for(printer, 300ms);
  EXPECT_TRUE(!failure || *failure == DeviceFailure::FAULT);
}

// The operator's key, when it comes while a look waits on a server that
// stopped answering, ends the look at once; once the server answers again
// the looks go on, on a new connection.
TEST_F(PrintSystemPrinterDeviceTest, LookEndsAtTheLookBreakersWord) {
  // Looks of the program's own pace: a look waits up to 1 s for an answer.
  PrintSystemPrinterDevice printer("cups:holding", user_server(), {2s, 2s, 500ms});
  print_a_job(printer);
  server_->suspend();
  const auto key_at = SteadyClock::now() + 300ms;
  {
    const ScopedLookBreaker key([&key_at] { return SteadyClock::now() >= key_at; });
    EXPECT_EQ(printer.watch(), std::nullopt) << printer.failure_row();
  }
  const auto ended = SteadyClock::now();
  server_->resume();
  EXPECT_GE(ended, key_at);
  EXPECT_LT(ended - key_at, 100ms) << "a look asks every 10 ms whether it may end";
  EXPECT_EQ(watch_for(printer, 1s), std::nullopt) << printer.failure_row();
  EXPECT_EQ(server_->unfinished_jobs("holding").size(), 1u);
}

// The key ends a look's connect too: the server's link went silent,
// closing the look's connection and answering no connect since, where
// libcups alone waits for the connect's whole time.
TEST_F(PrintSystemPrinterDeviceTest, LookEndsAtTheKeyWhileItConnectsAgain) {
  SlowLink link(server_->port(), 1'000'000);
  PrintSystemPrinterDevice printer("cups:holding", {"127.0.0.1", link.port()}, {2s, 2s, 500ms});
  print_a_job(printer);
  link.cut();
  const auto key_at = SteadyClock::now() + 300ms;
  {
    const ScopedLookBreaker key([&key_at] { return SteadyClock::now() >= key_at; });
    EXPECT_EQ(printer.watch(), std::nullopt) << printer.failure_row();
  }
  const auto ended = SteadyClock::now();
  EXPECT_GE(ended, key_at);
  // libcups looks at its cancel word every 250 ms of a connect.
  EXPECT_LT(ended - key_at, 400ms);
}

// A reload (SIGHUP, as lpadmin and log rotation send) closes every
// connection and listens again a moment later: the jobs and looks after it
// go on, on a new connection.
TEST_F(PrintSystemPrinterDeviceTest, ReloadOfTheServerIsNoFault) {
  PrintSystemPrinterDevice printer = device("cups:kv");
  ASSERT_EQ(printer.open(), std::nullopt) << printer.failure_row();
  std::string printed;
  for (int reload = 1; reload <= 3; ++reload) {
    const std::string stretch = "stretch " + std::to_string(reload) + "\r\n";
    ASSERT_EQ(printer.write_bytes(stretch), std::nullopt)
        << reload << ": " << printer.failure_row();
    ASSERT_EQ(printer.flush(), std::nullopt) << reload << ": " << printer.failure_row();
    printed += stretch;
    ASSERT_EQ(printer_.bytes_when(printed.size()), printed) << server_->log();
    server_->reload();
    EXPECT_EQ(watch_for(printer, 1s), std::nullopt) << reload << ": " << printer.failure_row();
  }
  EXPECT_EQ(printer.drain(), std::nullopt) << printer.failure_row();
}

// Encrypted connections, the first and those made again after a reload:
// TLS from the first byte ("ipps://", or the client's encryption Always) and
// the upgrade an HTTP connection asks for (Required).
TEST_F(PrintSystemPrinterDeviceTest, EncryptedConnectionsCarryTheJobsAcrossAReload) {
  const struct {
    std::string name;
    const char* encryption;  // the client's CUPS_ENCRYPTION
  } cases[] = {
      {"ipps://" + user_server().host + ":" + std::to_string(server_->port()) + "/printers/kv",
       "IfRequested"},
      {"cups:kv", "Always"},
      {"cups:kv", "Required"},
  };
  std::string printed;
  for (const auto& test : cases) {
    const ScopedVariable encryption("CUPS_ENCRYPTION", test.encryption);
    PrintSystemPrinterDevice printer = device(test.name);
    ASSERT_EQ(printer.open(), std::nullopt) << test.encryption << ": " << printer.failure_row();
    for (const std::string stretch : {"before the reload\r\n", "after it\r\n"}) {
      ASSERT_EQ(printer.write_bytes(stretch), std::nullopt)
          << test.encryption << ": " << printer.failure_row();
      ASSERT_EQ(printer.flush(), std::nullopt) << test.encryption << ": " << printer.failure_row();
      printed += stretch;
      ASSERT_EQ(printer_.bytes_when(printed.size()), printed) << server_->log();
      if (stretch.starts_with("before")) server_->reload();
    }
  }
}

// A server that takes an encrypted connection and drops it before its
// handshake is done (as one reloading does) is asked again until it keeps
// one, within the answer time-out: no server gone.
TEST_F(PrintSystemPrinterDeviceTest, EncryptedConnectionDroppedInItsHandshakeIsTriedAgain) {
  SlowLink link(server_->port(), 1'000'000);
  PrintSystemPrinterDevice printer(
      "ipps://127.0.0.1:" + std::to_string(link.port()) + "/printers/kv", {}, QUICK);
  ASSERT_EQ(printer.open(), std::nullopt) << printer.failure_row();
  link.set_dropping(true);
  std::thread keeps_again([&link] {
    std::this_thread::sleep_for(1s);
    link.set_dropping(false);
  });
  const auto failure = printer.write_bytes("a line\r\n");
  keeps_again.join();
  ASSERT_EQ(failure, std::nullopt) << printer.failure_row();
  ASSERT_EQ(printer.flush(), std::nullopt) << printer.failure_row();
  EXPECT_EQ(printer_.bytes_when(8), "a line\r\n") << server_->log();
}

// The upgrade to encryption an HTTP connection asks for waits for the
// server's answer as long as a connection may take, however slow the link.
TEST_F(PrintSystemPrinterDeviceTest, EncryptionUpgradeWaitsForTheAnswerOverASlowLink) {
  const SlowLink link(server_->port(), 1'000);
  const ScopedVariable encryption("CUPS_ENCRYPTION", "Required");
  PrintSystemPrinterDevice printer("cups:kv", {"127.0.0.1", link.port()}, QUICK);
  ASSERT_EQ(printer.open(), std::nullopt) << printer.failure_row();
  ASSERT_EQ(printer.write_bytes("a line\r\n"), std::nullopt) << printer.failure_row();
  ASSERT_EQ(printer.flush(), std::nullopt) << printer.failure_row();
  EXPECT_EQ(printer_.bytes_when(8), "a line\r\n") << server_->log();
}

// A link that takes the bytes slowly keeps them moving: neither a server
// gone nor a time-out, however long the whole takes.
TEST_F(PrintSystemPrinterDeviceTest, SlowLinkIsNoFaultWhileBytesMove) {
  const SlowLink link(server_->port(), 1'000);
  PrintSystemPrinterDevice printer("cups:kv", {"127.0.0.1", link.port()}, QUICK);
  const std::string text = std::string(3'500, 'x') + "\r\n";  // 3.5 s on the link, 2 s time-out
  const auto started = SteadyClock::now();
  ASSERT_EQ(printer.open(), std::nullopt) << printer.failure_row();
  ASSERT_EQ(printer.write_bytes(text), std::nullopt) << printer.failure_row();
  EXPECT_EQ(printer.flush(), std::nullopt) << printer.failure_row();
  EXPECT_GE(SteadyClock::now() - started, 3s) << "the link passes 1,000 bytes a second";
  EXPECT_EQ(printer_.bytes_when(text.size()), text);
}

// A run that fails leaves none of its jobs printing; a server that answers
// nothing is not asked, so that the program's end is not held.
TEST_F(PrintSystemPrinterDeviceTest, FailureCancelsTheUnfinishedJobs) {
  PrintSystemPrinterDevice printer = device("cups:empty");
  print_a_job(printer);
  ASSERT_EQ(watch_for(printer, 10s), DeviceFailure::OUT_OF_PAPER) << server_->log();
  EXPECT_EQ(server_->unfinished_jobs("empty").size(), 1u);
  printer.close();
  EXPECT_EQ(server_->unfinished_jobs("empty"), std::vector<int>{}) << server_->log();

  PrintSystemPrinterDevice stalled = device("cups:holding");
  print_a_job(stalled);
  server_->suspend();
  ASSERT_EQ(watch_for(stalled, 10s), DeviceFailure::TIMEOUT) << stalled.failure_row();
  const auto closing = SteadyClock::now();
  stalled.close();
  EXPECT_LT(SteadyClock::now() - closing, 100ms);
  server_->resume();
}

// An "ipps://" peer that answers the encryption's first words with
// something else: its own row, at once, never "does not answer".
TEST(PrintSystemPrinterDevice, EncryptionThatFailsSaysSo) {
  LoopbackListener peer;
  std::thread answer([&peer] {
    const int connection = peer.accept_one(5s);
    if (connection < 0) return;
    ASSERT_GT(write(connection, "HTTP/1.1 400 Bad Request\r\n\r\n", 28), 0);
    close(connection);
  });
  const std::string address = "127.0.0.1:" + std::to_string(peer.port());
  PrintSystemPrinterDevice printer("ipps://" + address + "/printers/kv", {}, QUICK);
  const auto started = SteadyClock::now();
  EXPECT_EQ(printer.open(), DeviceFailure::UNAVAILABLE);
  EXPECT_LT(SteadyClock::now() - started, 1s);
  answer.join();
  EXPECT_TRUE(printer.failure_row().starts_with("The print server " + address +
                                                " answered, but the encryption failed: "))
      << printer.failure_row();
}

// A server that wants a password to make a job refuses it, with its own
// row, at once: no password is ever asked for.
TEST(PrintSystemPrinterDevice, ServerThatWantsAPasswordForJobsRefusesWithItsRow) {
  if (!PrintServerProcess::available()) GTEST_SKIP() << "the print scheduler must start as root";
  RecordingSocketPrinter printer;
  const PrintServerProcess server(
      {.queues = {{"kv", printer.device_uri()}}, .backends = {}, .password_for_jobs = true});
  PrintSystemPrinterDevice device("cups:kv", {"127.0.0.1", server.port()}, QUICK);
  ASSERT_EQ(device.open(), std::nullopt) << device.failure_row();
  const auto started = SteadyClock::now();
  EXPECT_EQ(device.write_bytes("a line\r\n"), DeviceFailure::UNAVAILABLE);
  EXPECT_LT(SteadyClock::now() - started, 1s);
  EXPECT_EQ(device.failure_row(),
            "The print server 127.0.0.1:" + std::to_string(server.port()) + " wants a password");
  EXPECT_EQ(server.unfinished_jobs("kv"), std::vector<int>{});
}

}  // namespace
}  // namespace kveltar::device

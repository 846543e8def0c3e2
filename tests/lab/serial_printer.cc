// The lab's serial printers: a line's set-up and the printer at its far end, in the guest or on the
// host.
#include "tests/lab/serial_printer.h"

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "tests/lab/lab_dialogue.h"

namespace lab {
namespace {

namespace fs = std::filesystem;

constexpr char GUEST_LOG[] = "/tmp/taken.log";
// The log's longest time between two reads, and the bytes taken before it.
constexpr char LONGEST_GAP[] =
    "NR > 1 && $2 - t > gap { gap = $2 - t; at = n } { t = $2; n = $1 } END { printf \"%.3f "
    "%d\\n\", gap, at }";

}  // namespace

void prepare_line(Guest& guest, const SerialLine& line) {
  const std::string device = e2e::shell_quote(line.device);
  if (guest.run("[ -c " + device + " ] && echo there || true").find("there") == std::string::npos) {
    const std::string missing = guest.missing_modules();
    FAIL() << "no " << line.device << " in the guest: it needs " << line.needs
           << (missing.empty() ? "" : "; modules that did not load: " + missing);
  }
  guest.run(std::string("stty -F ") + device + " " + LINE_SETTINGS);
  if (line.printer_side != nullptr)
    guest.run(std::string("stty -F ") + line.printer_side + " raw -echo");
}

SerialPrinter::SerialPrinter(Guest& guest, const SerialLine& line) : guest_(guest), line_(line) {}

SerialPrinter::~SerialPrinter() { stop_host_printer(); }

void SerialPrinter::stop_host_printer() {
  if (!host_printer_) return;
  host_printer_->signal(SIGTERM);
  host_printer_.reset();
}

void SerialPrinter::start(const std::string& options, bool logged) {
  if (!on_host()) {
    guest_.run(std::string("killall lab_printer 2>/dev/null; sleep 0.2; rm -f ") + TAKEN_FILE +
               " " + GUEST_LOG);
    guest_.start_usb_printer(std::string("device=") + line_.printer_side + " " +
                             (logged ? std::string("log=") + GUEST_LOG + " " : "") + options);
    return;
  }
  stop_host_printer();
  const fs::path taken = dir_.path() / "taken";
  fs::remove(taken);
  const std::string command =
      "exec " + e2e::shell_quote(LAB_PRINTER_BINARY) + " take " + e2e::shell_quote(taken.string()) +
      " device=" + e2e::shell_quote(guest_.uart().output.string()) +
      " reply=" + e2e::shell_quote(guest_.uart().input.string()) +
      (logged ? " log=" + e2e::shell_quote((dir_.path() / "taken.log").string()) : "") + " " +
      options + " >" + e2e::shell_quote((dir_.path() / "printer.log").string()) + " 2>&1";
  kveltar::ChildProcess::Options quiet;
  quiet.output = kveltar::ChildProcess::Stream::DEV_NULL;
  host_printer_ =
      std::make_unique<kveltar::ChildProcess>(std::vector<std::string>{"sh", "-c", command}, quiet);
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!fs::exists(taken) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(fs::exists(taken)) << "the UART's printer did not start: "
                                 << e2e::read_file(dir_.path() / "printer.log");
}

void SerialPrinter::resume() {
  if (on_host()) {
    host_printer_->signal(SIGUSR1);
  } else {
    guest_.resume_usb_printer();
  }
}

std::size_t SerialPrinter::taken() {
  if (!on_host()) return guest_.file_size(TAKEN_FILE);
  std::error_code ignored;
  const auto size = fs::file_size(dir_.path() / "taken", ignored);
  return ignored ? 0 : static_cast<std::size_t>(size);
}

bool SerialPrinter::wait_for(std::size_t count, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (taken() < count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(200ms);
  }
  return true;
}

bool SerialPrinter::wait_for_report_end(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const bool ended = on_host() ? ends_with_report(e2e::read_file(dir_.path() / "taken"))
                                 : guest_.report_ended(TAKEN_FILE);
    if (ended) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(300ms);
  }
}

std::string SerialPrinter::taken_md5(std::size_t first) {
  if (!on_host()) return guest_.file_md5(TAKEN_FILE, first);
  return md5_of(e2e::read_file(dir_.path() / "taken").substr(0, first));
}

void SerialPrinter::expect_taken(const std::string& expected) {
  if (!on_host()) {
    expect_guest_file(guest_, TAKEN_FILE, expected);
    return;
  }
  const std::string found = e2e::read_file(dir_.path() / "taken");
  const std::size_t at = first_difference(found, expected);
  EXPECT_TRUE(found == expected) << line_.device << ": " << found.size() << " bytes taken of "
                                 << expected.size() << ", the first difference at byte " << at;
}

std::size_t SerialPrinter::expect_taken_begins(const std::string& whole) {
  const std::size_t size = taken();
  EXPECT_LE(size, whole.size()) << line_.device;
  EXPECT_EQ(taken_md5(size), md5_of(whole.substr(0, size)))
      << line_.device << ": what was taken does not begin the run";
  return size;
}

void SerialPrinter::expect_first(const std::string& bytes) {
  EXPECT_EQ(taken_md5(bytes.size()), md5_of(bytes)) << line_.device << ": the run differs";
}

std::pair<double, std::size_t> SerialPrinter::longest_gap() {
  const std::string answer =
      on_host() ? e2e::run_command({"awk", LONGEST_GAP, (dir_.path() / "taken.log").string()})
                : guest_.run(std::string("awk ") + e2e::shell_quote(LONGEST_GAP) + " " + GUEST_LOG);
  std::istringstream words(answer);
  double gap = 0;
  std::size_t at = 0;
  words >> gap >> at;
  return {gap, at};
}

}  // namespace lab

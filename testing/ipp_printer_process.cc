// A private IPP printer for the tests: its folder, its bus, start, stop.
#include "testing/ipp_printer_process.h"

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <map>
#include <stdexcept>
#include <thread>
#include <utility>

namespace kveltar {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr char PRINTER[] = "/usr/sbin/ippeveprinter";
constexpr char BUS[] = "/usr/bin/dbus-daemon";
constexpr auto START_TIMEOUT = 10s;

// A system bus that takes every client and every name: the printer's
// DNS-SD client connects to it and finds no daemon to announce it.
std::string bus_configuration(const fs::path& socket) {
  return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
         "<busconfig>\n<type>system</type>\n<listen>unix:path=" +
         socket.string() +
         "</listen>\n<auth>EXTERNAL</auth>\n"
         "<policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/>"
         "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/></policy>\n"
         "</busconfig>\n";
}

void write_file(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

// Waits until the condition holds or the process ended; false when it never held.
template <typename Condition>
bool wait_until(ChildProcess& process, Condition holds) {
  const auto deadline = std::chrono::steady_clock::now() + START_TIMEOUT;
  while (std::chrono::steady_clock::now() < deadline && !process.wait_for(0ms)) {
    if (holds()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

// A child of the test's in a session of its own, its output thrown away.
ChildProcess::Options quiet_child(std::map<std::string, std::string> environment = {}) {
  ChildProcess::Options child;
  child.output = ChildProcess::Stream::DEV_NULL;
  child.errors = ChildProcess::Stream::DEV_NULL;
  child.new_session = true;
  child.environment = std::move(environment);
  return child;
}

}  // namespace

bool IppPrinterProcess::available() { return fs::exists(PRINTER) && fs::exists(BUS); }

IppPrinterProcess::IppPrinterProcess(const Options& options) {
  char pattern[] = "/tmp/kveltar-ipp-printer.XXXXXX";
  if (mkdtemp(pattern) == nullptr) throw std::runtime_error("no folder for the IPP printer");
  root_ = pattern;
  start_bus();
  fs::create_directory(root_ / "spool");
  write_file(root_ / "print", options.print_script);
  fs::permissions(root_ / "print", fs::perms::owner_all);
  printer_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{PRINTER, "-r", "off", "-n", "localhost", "-p",
                               std::to_string(reserved_port_.port()), "-d",
                               (root_ / "spool").string(), "-f", options.formats, "-c",
                               (root_ / "print").string(), "kveltar-test"},
      quiet_child({{"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + (root_ / "bus").string()}}));
  if (!wait_until(*printer_, [this] { return loopback_port_answers(reserved_port_.port()); })) {
    fail_to_start("the IPP printer did not start");
  }
}

void IppPrinterProcess::start_bus() {
  write_file(root_ / "bus.conf", bus_configuration(root_ / "bus"));
  bus_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{BUS, "--nofork", "--config-file=" + (root_ / "bus.conf").string()},
      quiet_child());
  if (!wait_until(*bus_, [this] { return fs::exists(root_ / "bus"); })) {
    fail_to_start("the IPP printer's bus did not start");
  }
}

void IppPrinterProcess::fail_to_start(const std::string& what) {
  clean_up();
  throw std::runtime_error(what);
}

IppPrinterProcess::~IppPrinterProcess() { clean_up(); }

void IppPrinterProcess::clean_up() {
  // The printer's whole session: a print command still running too, and
  // any child of the printer's still to start its command, which the stop
  // may leave behind.
  if (printer_) {
    const pid_t session = printer_->pid();
    ::kill(-session, SIGTERM);
    printer_.reset();  // waits for it
    ::kill(-session, SIGKILL);
  }
  if (bus_) bus_->signal(SIGTERM);
  bus_.reset();
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

std::string IppPrinterProcess::uri() const {
  return "ipp://localhost:" + std::to_string(reserved_port_.port()) + "/ipp/print";
}

}  // namespace kveltar

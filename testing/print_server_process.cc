// A private print scheduler for the tests: folders, configuration, start, queues, stop.
#include "testing/print_server_process.h"

#include <cups/cups.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace kveltar {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr char SCHEDULER[] = "/usr/sbin/cupsd";
constexpr char SYSTEM_SERVER_BIN[] = "/usr/lib/cups";
// The scheduler's helper folders, taken from the system as they are.
constexpr const char* HELPER_FOLDERS[] = {"cgi-bin", "daemon",  "driver",
                                          "filter",  "monitor", "notifier"};
constexpr const char* SYSTEM_BACKENDS[] = {"socket"};
constexpr auto START_TIMEOUT = 10s;

void write_file(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

// A folder of the scheduler's, owned by root and group lp with the mode given.
void make_folder(const fs::path& path, fs::perms mode) {
  fs::create_directories(path);
  if (chown(path.c_str(), 0, 7) != 0) throw std::runtime_error("cannot chown " + path.string());
  fs::permissions(path, mode);
}

}  // namespace

bool PrintServerProcess::available() { return geteuid() == 0 && fs::exists(SCHEDULER); }

PrintServerProcess::PrintServerProcess(const Options& options) {
  char pattern[] = "/tmp/kveltar-print-server.XXXXXX";
  if (mkdtemp(pattern) == nullptr) throw std::runtime_error("no folder for the print server");
  root_ = pattern;
  fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
  prepare(options);
  ChildProcess::Options child;
  child.output = ChildProcess::Stream::DEV_NULL;
  child.errors = ChildProcess::Stream::DEV_NULL;
  child.new_session = true;
  scheduler_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{SCHEDULER, "-f", "-c", (root_ / "etc/cupsd.conf").string(), "-s",
                               (root_ / "etc/cups-files.conf").string()},
      child);
  if (!wait_until_listening()) fail_to_start("the print server did not start");
  for (const Queue& queue : options.queues) {
    if (run_client({"lpadmin", "-p", queue.name, "-v", queue.device_uri, "-E"}) != 0) {
      fail_to_start("cannot add the queue " + queue.name);
    }
  }
}

void PrintServerProcess::fail_to_start(const std::string& what) {
  const std::string failure = what + ": " + log();
  stop();
  std::error_code ignored;
  fs::remove_all(root_, ignored);
  throw std::runtime_error(failure);
}

PrintServerProcess::~PrintServerProcess() {
  stop();
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

void PrintServerProcess::prepare(const Options& options) {
  const auto shared = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                      fs::perms::others_read | fs::perms::others_exec;
  const auto private_to_lp = fs::perms::owner_all | fs::perms::group_all;
  make_folder(root_ / "etc", shared);
  make_folder(root_ / "spool", fs::perms::owner_all | fs::perms::group_exec);
  make_folder(root_ / "spool/tmp", private_to_lp);
  make_folder(root_ / "cache", private_to_lp);
  make_folder(root_ / "state", private_to_lp);
  make_folder(root_ / "log", shared);
  make_folder(root_ / "ssl", private_to_lp);
  make_folder(root_ / "bin/backend", shared);
  for (const char* folder : HELPER_FOLDERS) {
    fs::create_directory_symlink(fs::path(SYSTEM_SERVER_BIN) / folder, root_ / "bin" / folder);
  }
  for (const char* backend : SYSTEM_BACKENDS) {
    fs::create_symlink(fs::path(SYSTEM_SERVER_BIN) / "backend" / backend,
                       root_ / "bin/backend" / backend);
  }
  for (const auto& [scheme, script] : options.backends) {
    const fs::path backend = root_ / "bin/backend" / scheme;
    write_file(backend, script);
    fs::permissions(backend, shared);
  }
  const std::string root = root_.string();
  write_file(root_ / "etc/cups-files.conf",
             "User lp\nGroup lp\nSystemGroup root\nFileDevice No\n"
             "ServerRoot " +
                 root + "/etc\nRequestRoot " + root + "/spool\nTempDir " + root +
                 "/spool/tmp\nCacheDir " + root + "/cache\nStateDir " + root +
                 "/state\nServerBin " + root +
                 "/bin\nDataDir /usr/share/cups\n"
                 "DocumentRoot /usr/share/cups/doc-root\nErrorLog " +
                 root + "/log/error_log\nAccessLog " + root + "/log/access_log\nPageLog " + root +
                 "/log/page_log\nServerKeychain " + root + "/ssl\nCreateSelfSignedCerts yes\n");
  // Every operation is open to every client of the loopback port: the
  // tests disable queues and cancel jobs as the operator would.
  write_file(root_ / "etc/cupsd.conf",
             "Listen 127.0.0.1:" + std::to_string(port()) +
                 "\nBrowsing No\nBrowseLocalProtocols none\nWebInterface No\nLogLevel debug\n"
                 "DefaultAuthType None\n"
                 "<Policy default>\nJobPrivateAccess all\nJobPrivateValues none\n" +
                 (options.password_for_jobs
                      ? "<Limit Create-Job Print-Job>\nAuthType Basic\nRequire valid-user\n"
                        "Order allow,deny\nAllow all\n</Limit>\n"
                      : "") +
                 "<Limit All>\nOrder allow,deny\nAllow all\n</Limit>\n"
                 "</Policy>\n");
}

bool PrintServerProcess::wait_until_listening() {
  const auto deadline = std::chrono::steady_clock::now() + START_TIMEOUT;
  while (std::chrono::steady_clock::now() < deadline && !scheduler_->wait_for(0ms)) {
    if (loopback_port_answers(port())) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

std::string PrintServerProcess::server() const { return "127.0.0.1:" + std::to_string(port()); }

std::string PrintServerProcess::queue_uri(const std::string& name) const {
  return "ipp://" + server() + "/printers/" + name;
}

int PrintServerProcess::run_client(const std::vector<std::string>& argv) const {
  ChildProcess::Options options;
  options.output = ChildProcess::Stream::DEV_NULL;
  options.environment = {{"CUPS_SERVER", server()}};
  ChildProcess client(argv, options);
  return shell_status(client.wait());
}

// The scheduler logs each backend's command line, job by job, at LogLevel
// debug: argv[0] is the queue, argv[2] the user and argv[3] the job's name.
std::vector<PrintServerProcess::Job> PrintServerProcess::jobs(const std::string& queue) const {
  static const std::regex ARGUMENT(R"re(\[Job (\d+)\] argv\[([0-3])\]="(.*)"$)re");
  std::map<int, std::map<int, std::string>> arguments;  // job -> index -> value
  std::istringstream lines(log());
  std::string line;
  std::smatch match;
  while (std::getline(lines, line)) {
    if (std::regex_search(line, match, ARGUMENT)) {
      arguments[std::stoi(match[1])][std::stoi(match[2])] = match[3];
    }
  }
  std::vector<Job> jobs;
  for (auto& [job, values] : arguments) {
    if (values[0] == queue) jobs.push_back({values[3], values[2]});
  }
  return jobs;
}

std::string PrintServerProcess::log() const {
  std::ifstream file(root_ / "log/error_log");
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

void PrintServerProcess::suspend() const { scheduler_->signal(SIGSTOP); }

void PrintServerProcess::resume() const { scheduler_->signal(SIGCONT); }

void PrintServerProcess::reload() const { scheduler_->signal(SIGHUP); }

std::vector<int> PrintServerProcess::unfinished_jobs(const std::string& queue) const {
  http_t* http = httpConnect2("127.0.0.1", port(), nullptr, AF_INET, HTTP_ENCRYPTION_IF_REQUESTED,
                              1, 5'000, nullptr);
  std::vector<int> ids;
  if (http == nullptr) return ids;
  cups_job_t* jobs = nullptr;
  const int count = cupsGetJobs2(http, &jobs, queue.c_str(), 0, CUPS_WHICHJOBS_ACTIVE);
  for (int index = 0; index < count; ++index) ids.push_back(jobs[index].id);
  cupsFreeJobs(count, jobs);
  httpClose(http);
  return ids;
}

std::string PrintServerProcess::printer_message(const std::string& queue) const {
  http_t* http = httpConnect2("127.0.0.1", port(), nullptr, AF_INET, HTTP_ENCRYPTION_IF_REQUESTED,
                              1, 5'000, nullptr);
  if (http == nullptr) return {};
  ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
               queue_uri(queue).c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
               "printer-state-message");
  ipp_t* answer = cupsDoRequest(http, request, "/");
  const char* message =
      ippGetString(ippFindAttribute(answer, "printer-state-message", IPP_TAG_TEXT), 0, nullptr);
  std::string text = message == nullptr ? std::string() : message;
  ippDelete(answer);
  httpClose(http);
  return text;
}

void PrintServerProcess::stop() {
  if (!scheduler_) return;
  scheduler_->signal(SIGCONT);
  scheduler_->signal(SIGTERM);
  scheduler_.reset();  // waits for it
}

}  // namespace kveltar

// The print system's own scheduler (Debian's cupsd) run by a test with a
// private configuration: its own folders, a free loopback port and the
// queues the test names. Nothing of the machine's own print system is used
// or touched: clients of the test reach this one through CUPS_SERVER.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "testing/child_process.h"
#include "testing/loopback_listener.h"

namespace kveltar {

class PrintServerProcess {
 public:
  struct Queue {
    std::string name;
    std::string device_uri;  // e.g. "socket://127.0.0.1:9100"
  };
  struct Options {
    std::vector<Queue> queues;
    // Backends of the test's own, by scheme: the script's text. The
    // scheduler runs them as any other (as user lp).
    std::map<std::string, std::string> backends;
    // True when making a job (Create-Job, Print-Job) wants a password.
    bool password_for_jobs = false;
  };

  // Starts the scheduler, waits until it answers and adds the queues, raw
  // and accepting. Throws std::runtime_error when it cannot.
  explicit PrintServerProcess(const Options& options);
  // Stops the scheduler and removes its folders.
  ~PrintServerProcess();
  PrintServerProcess(const PrintServerProcess&) = delete;
  PrintServerProcess& operator=(const PrintServerProcess&) = delete;

  // True where the scheduler can run here (it must start as root).
  static bool available();

  std::uint16_t port() const { return reserved_port_.port(); }
  // The value of CUPS_SERVER for the clients of this server: "127.0.0.1:PORT".
  std::string server() const;
  // "ipp://127.0.0.1:PORT/printers/NAME".
  std::string queue_uri(const std::string& name) const;
  // Runs a client command (lpadmin, cupsdisable, cancel, lp...) against
  // this server; its shell status.
  int run_client(const std::vector<std::string>& argv) const;
  // A job the server knows, finished or not.
  struct Job {
    std::string name;
    std::string user;
    bool operator==(const Job&) const = default;
    // Shows the job in a test's failure message.
    friend void PrintTo(const Job& job, std::ostream* out) {
      *out << "{\"" << job.name << "\", \"" << job.user << "\"}";
    }
  };
  // The jobs of the queue not finished yet (pending, held, processing or stopped).
  std::vector<int> unfinished_jobs(const std::string& queue) const;
  // The queue's printer-state-message, empty when it has none or the server
  // does not answer.
  std::string printer_message(const std::string& queue) const;
  // Every job of the queue that reached its backend, oldest first.
  std::vector<Job> jobs(const std::string& queue) const;
  // The scheduler's log, for a test's failure message.
  std::string log() const;
  // Holds the scheduler still (SIGSTOP), a server that takes connections
  // and answers nothing, and lets it go on (SIGCONT).
  void suspend() const;
  void resume() const;
  // Has the scheduler read its configuration again (SIGHUP, as lpadmin and
  // log rotation do): it closes every connection and listens again.
  void reload() const;
  // Stops the scheduler now (a server gone away).
  void stop();

 private:
  // Writes the configuration, the folders and the backends.
  void prepare(const Options& options);
  // Stops what was started, removes the folders and throws, with the log.
  [[noreturn]] void fail_to_start(const std::string& what);
  // Waits until the scheduler takes connections; false when it never did
  // or ended first.
  bool wait_until_listening();

  std::filesystem::path root_;
  // Holds the port for this server alone: the scheduler binds it too.
  LoopbackListener reserved_port_{{.listening = false, .shared = true}};
  std::unique_ptr<ChildProcess> scheduler_;
};

}  // namespace kveltar

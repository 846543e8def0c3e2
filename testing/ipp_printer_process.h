// An IPP printer of the tests: Debian's ippeveprinter on a free loopback
// port, with the document formats and the print command the test names.
// Its network discovery (DNS-SD through the Avahi daemon) gets a private
// system bus of its own with no daemon on it: the printer waits there to
// be announced, never is, and nothing of the machine's own is touched.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "testing/child_process.h"
#include "testing/loopback_listener.h"

namespace kveltar {

class IppPrinterProcess {
 public:
  struct Options {
    // Its document-format-supported, besides application/octet-stream.
    std::string formats = "application/vnd.cups-raw";
    // The shell script that prints each document, its file as $1: it
    // takes as long as the test wants a job to print.
    std::string print_script = "#!/bin/sh\nexit 0\n";
  };

  // Starts the printer and waits until it answers. Throws
  // std::runtime_error when it cannot.
  explicit IppPrinterProcess(const Options& options);
  // Stops the printer and its bus and removes their folder.
  ~IppPrinterProcess();
  IppPrinterProcess(const IppPrinterProcess&) = delete;
  IppPrinterProcess& operator=(const IppPrinterProcess&) = delete;

  // True where the printer can run here.
  static bool available();

  // "ipp://localhost:PORT/ipp/print".
  std::string uri() const;

 private:
  // Starts the bus and waits for its socket.
  void start_bus();
  // Stops what was started, removes the folder and throws.
  [[noreturn]] void fail_to_start(const std::string& what);
  // Stops the processes and removes the folder.
  void clean_up();

  std::filesystem::path root_;
  LoopbackListener reserved_port_{{.listening = false, .shared = true}};
  std::unique_ptr<ChildProcess> bus_;
  std::unique_ptr<ChildProcess> printer_;
};

}  // namespace kveltar

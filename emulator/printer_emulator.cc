// The printer emulator: a pseudo-terminal (or a network printer's socket)
// that stands in for a printer of a chosen kind (a plain line printer, an ESC/P dot-matrix printer,
// a PCL laser printer), records every byte it is sent, keeps that printer's pace and, when it ends,
// draws the pages it printed. `kveltar-emulator --help` lists its options, printers and files.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>

#include "emulator/emulator_options.h"
#include "emulator/horn.h"
#include "emulator/paper.h"
#include "emulator/pty_line.h"
#include "emulator/recorder.h"
#include "emulator/socket_line.h"
#include "platform/pseudo_terminal.h"

namespace {

using namespace kveltar::emulator;

constexpr int EXIT_OK = 0;
constexpr int EXIT_IO_FAILURE = 1;
constexpr int EXIT_USAGE = 2;

volatile std::sig_atomic_t ending_signal = 0;

// Notes the signal; the recorder's loop ends at its next wake-up.
void on_ending_signal(int signal) { ending_signal = signal; }

// Routes the ending signals to the flag, without restarting the waits they interrupt.
void catch_ending_signals() {
  struct sigaction action {};
  action.sa_handler = on_ending_signal;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
}

// The line the writer sends on and its name, printed as the first line once
// the files are open too: the listening socket's address, or the path of a
// new pseudo-terminal (kept in pty). Throws std::runtime_error when it
// cannot be made.
struct OpenedLine {
  std::unique_ptr<Line> line;
  std::string name;
};
OpenedLine open_line(const Options& options, std::optional<kveltar::PseudoTerminal>& pty) {
  if (options.listen) {
    auto socket = std::make_unique<SocketLine>(
        *options.listen, static_cast<int>(options.receive_buffer.value_or(0)));
    std::string name = socket->printer_name();
    return {std::move(socket), std::move(name)};
  }
  pty.emplace();
  pty->make_nonblocking();
  return {std::make_unique<PtyLine>(*pty), pty->slave_path()};
}

}  // namespace

int main(int argc, char** argv) {
  const std::variant<Options, std::string> parsed = parse_options(argc, argv);
  if (const std::string* wrong = std::get_if<std::string>(&parsed)) {
    std::fprintf(stderr, "kveltar-emulator: %s (see --help)\n", wrong->c_str());
    return EXIT_USAGE;
  }
  const Options* options = &std::get<Options>(parsed);
  if (options->version) {
    std::fputs(VERSION, stdout);
    return EXIT_OK;
  }
  if (options->help) {
    std::fputs(USAGE, stdout);
    std::fputs(HELP, stdout);
    return EXIT_OK;
  }
  catch_ending_signals();
  // The line first: one that cannot be made leaves an earlier recording as it was.
  std::optional<kveltar::PseudoTerminal> pty;
  OpenedLine opened;
  try {
    opened = open_line(*options, pty);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "kveltar-emulator: %s\n", failure.what());
    return EXIT_IO_FAILURE;
  }
  const int output =
      open(options->output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (output < 0) {
    std::fprintf(stderr, "kveltar-emulator: %s\n", std::strerror(errno));
    return EXIT_IO_FAILURE;
  }
  const int horn_status =
      options->horn_path.empty()
          ? -1
          : open(options->horn_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (!options->horn_path.empty() && horn_status < 0) {
    std::fprintf(stderr, "kveltar-emulator: %s: %s\n", options->horn_path.c_str(),
                 std::strerror(errno));
    return EXIT_IO_FAILURE;
  }
  Horn horn(open_starting_terminal(), horn_status);
  std::printf("%s\n", opened.name.c_str());
  std::fflush(stdout);
  Recorder recorder(*options, *opened.line, output, horn, ending_signal);
  const bool recorded = recorder.run();
  close(output);
  if (!recorded) return EXIT_IO_FAILURE;
  const std::optional<std::string> failed =
      write_paper_of(options->output_path, options->printer, recorder.job_ends());
  if (failed) std::fprintf(stderr, "kveltar-emulator: %s\n", failed->c_str());
  return failed ? EXIT_IO_FAILURE : EXIT_OK;
}

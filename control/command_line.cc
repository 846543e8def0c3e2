// The command line: --help, --version, and the refusal of anything else.
#include "control/command_line.h"

#include <cstdio>

#include "base/printable_text.h"
#include "base/program_end.h"

namespace kveltar {
namespace {

// The longest argument shown in the refusal, which stays within one row.
constexpr std::size_t SHOWN_ARGUMENT_MAX = 30;

// The usage, in lines of at most 79 columns; the data folder goes after it.
constexpr std::string_view USAGE =
    "Usage: kveltar [--help | --version]\n"
    "Measures how fast a printer really prints: sends a test letter to the printer,\n"
    "times the run until a key is pressed after the printer's bell, and shows and\n"
    "prints characters per second, lines and pages per minute. It takes no options:\n"
    "every run is the same dialogue on an 80x25 UTF-8 terminal.\n"
    "\n"
    "The environment variable LPT1 names the printer:\n"
    "  unset or empty           /dev/lp0, or /dev/usb/lp0 when there is no /dev/lp0\n"
    "  /dev/usb/lp1             a printer device\n"
    "  /dev/ttyS0               a serial line, set up first with stty\n"
    "  tcp://HOST[:PORT]        a network printer's raw socket (port 9100 if none)\n"
    "  socket://HOST[:PORT]     the same\n"
    "  ipp://HOST[:PORT]/PATH   an IPP printer, or a CUPS queue's URI (port 631)\n"
    "  ipps://HOST[:PORT]/PATH  the same, encrypted\n"
    "  cups:NAME                the CUPS queue NAME, as lpstat -p shows it\n"
    "\n"
    "The test letters KVELTARN.ASC and KVELTARW.ASC are looked up in the current\n"
    "directory, then in ";

}  // namespace

std::optional<CommandLineReply> reply_to_command_line(
    const std::vector<std::string_view>& arguments, std::string_view data_folder) {
  if (arguments.empty()) return std::nullopt;
  if (arguments.size() == 1 && arguments[0] == "--help") {
    const std::string folder =
        data_folder.empty() ? "the installed share folder" : printable_text(data_folder, 200);
    return CommandLineReply{std::string(USAGE) + folder +
                                ".\n"
                                "The manual page tells the rest: man kveltar\n",
                            false, EXIT_NORMAL};
  }
  if (arguments.size() == 1 && arguments[0] == "--version") {
    return CommandLineReply{"kveltar " KVELTAR_VERSION "\n", false, EXIT_NORMAL};
  }
  // The first argument that is not a lone --help or --version is named.
  std::string_view unknown = arguments[0];
  if (unknown == "--help" || unknown == "--version") unknown = arguments[1];
  return CommandLineReply{"kveltar: unknown argument \"" +
                              printable_text(unknown, SHOWN_ARGUMENT_MAX) +
                              "\"; try kveltar --help\n",
                          true, EXIT_USAGE};
}

int write_reply(const CommandLineReply& reply) {
  std::FILE* const stream = reply.to_error ? stderr : stdout;
  const bool written = std::fputs(reply.text.c_str(), stream) >= 0 && std::fflush(stream) == 0;
  return written ? reply.status : EXIT_FATAL;
}

}  // namespace kveltar

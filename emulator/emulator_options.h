// The printer emulator's command line: the printer it stands in for, its
// pace, its limits and its files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "emulator/pace_setup.h"
#include "emulator/printer_setup.h"
#include "emulator/socket_line.h"

namespace kveltar::emulator {

// A PCL printer's I/O time-out as it leaves the factory.
inline constexpr double DEFAULT_PAGE_TIMEOUT = 15;
// A laser printer's first page out when its pages a minute are given and
// this is not: the seconds from a page's last byte to its coming out.
inline constexpr double DEFAULT_FIRST_PAGE = 5;

struct Options {
  PrinterSetup printer;
  double ppm = 0;  // laser: pages a minute; 0: each page as soon as it is in
  // laser: seconds from a page's last byte to its coming out, when idle
  // (DEFAULT_FIRST_PAGE with --ppm, 0 without)
  double first_page = 0;
  std::optional<std::uint64_t> buffer;
  double page_timeout = DEFAULT_PAGE_TIMEOUT;  // laser: seconds without a byte that end a job
  std::string horn_path;
  std::optional<std::uint64_t> stop_after;
  std::optional<std::uint64_t> hang_up_after;
  bool exit_on_close = false;
  std::optional<ListenAddress> listen;  // a network printer instead of a pseudo-terminal
  // The receive buffer its connections ask the system for; none: the least.
  std::optional<std::uint64_t> receive_buffer;
  bool help = false;
  bool version = false;
  std::string output_path;
};

// The usage lines and the help text that follows them (--help), and the
// version line (--version).
extern const char USAGE[];
extern const char HELP[];
extern const char VERSION[];

// The options of the command line, or the one line that says what is wrong.
std::variant<Options, std::string> parse_options(int argc, char** argv);

// The pace of the printer the options describe.
PaceSetup pace_setup(const Options& options);

}  // namespace kveltar::emulator

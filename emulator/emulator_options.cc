// The printer emulator's command line.
#include "emulator/emulator_options.h"

#include <charconv>
#include <string_view>

namespace kveltar::emulator {
namespace {

// A whole non-negative number, or nothing.
std::optional<std::uint64_t> parse_count(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

// A non-negative decimal number of at most a million, or nothing.
std::optional<double> parse_seconds(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() || !(value >= 0) ||
      value > 1e6) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

const char USAGE[] =
    "usage: printer_emulator [--printer line|dot-matrix|laser] [--wide] [--rate CPS]\n"
    "         [--ppm N] [--first-page S] [--page-timeout S] [--buffer BYTES]\n"
    "         [--horn-file PATH] [--stop-after N] [--hang-up-after N]\n"
    "         [--exit-on-close] [--listen [HOST:]PORT] OUTPUT_FILE\n";

const char HELP[] =
    "\n"
    "A pseudo-terminal that stands in for a printer. Its path is the first line\n"
    "on standard output (give it to the program as LPT1); every byte a writer\n"
    "sends there is appended to OUTPUT_FILE (emptied first) as it arrives.\n"
    "\n"
    "Printers (--printer):\n"
    "  line        the default: a plain printer that obeys no command; 66 lines a\n"
    "              page, 80 columns (a page with a longer line condensed to 132)\n"
    "  dot-matrix  ESC/P on continuous paper 8.5 x 11 in, 80 columns at 10 cpi:\n"
    "              Esc E/F emphasized, Esc G/H double-strike, Esc - n underline,\n"
    "              SI, Esc SI condensed (17.1 cpi), DC2 ends it, Esc P/M/g 10, 12,\n"
    "              15 cpi, SO, Esc SO, Esc W n double width, DC4 ends SO, Esc 0,\n"
    "              Esc 2, Esc 3 n, Esc A n line spacing, Esc x n letter quality,\n"
    "              Esc @ reset, Esc C n, Esc C 0 n form length; a line longer\n"
    "              than the carriage goes on on the next line\n"
    "  laser       PCL 5 on letter paper: text from 0.5 in down, 60 lines at 6 lpi,\n"
    "              from 0.25 in in, 80 columns at 10 cpi, clipped at the right\n"
    "              margin: Esc E reset (prints a page that holds text), Esc & l # O\n"
    "              orientation, Esc ( s # H pitch, Esc & k # S pitch mode,\n"
    "              Esc ( s # B stroke weight (3 and up bold), Esc & l # D lines an\n"
    "              inch, Esc & l # E top margin, Esc & l # F text length,\n"
    "              Esc & s # C end-of-line wrap (0 on), form feed\n"
    "Every other command is skipped with its parameters and data, never printed.\n"
    "\n"
    "Options:\n"
    "  --printer KIND     the printer emulated (above); line when not given\n"
    "  --wide             dot-matrix: a wide carriage, 136 columns on 14 7/8 in paper\n"
    "  --rate CPS         line: bytes a second; dot-matrix: characters a second in\n"
    "                     draft at 10 cpi; 12, 15 and 17.1 cpi print proportionally\n"
    "                     more a second, double width half as many, letter quality\n"
    "                     a quarter, emphasized and double-strike half; the paper\n"
    "                     feeds at 4.5 in a second after 8 ms (a line feed of 1/6 in\n"
    "                     45 ms, a whole form 2.45 s). Not given: as fast as they\n"
    "                     come\n"
    "  --ppm N            laser: pages a minute (not given: as fast as pages come)\n"
    "  --first-page S     laser: seconds from a page's last byte to its coming out\n"
    "                     (default 0); the next page no sooner than 60/N s after it\n"
    "  --page-timeout S   laser: a page left without a form feed is printed once\n"
    "                     nothing has come for S s (default 15), or the line closes\n"
    "  --buffer BYTES     the input memory. line, dot-matrix: bytes are taken as fast\n"
    "                     as they come until it is full, and printed from it; 0 (the\n"
    "                     default): the writer is held to the head. laser: the bytes\n"
    "                     of the pages not yet out (default 1 MiB); a page that\n"
    "                     fills it alone is printed as it stands\n"
    "  --horn-file PATH   when the bell is printed (dot-matrix, line: the bell byte;\n"
    "                     laser: the page it is on, or the last before it when its\n"
    "                     page holds no text yet), append to PATH (a file, a FIFO,\n"
    "                     /dev/fd/N) a line \"HH:MM:SS.uuuuuu horn: the bell printed\n"
    "                     S s after the first byte, I s after the printer started\n"
    "                     from idle\"; idle: nothing received and nothing to print\n"
    "                     for 0.2 s or more.\n"
    "                     The bell byte alone also goes to the starting terminal.\n"
    "  --stop-after N     take N bytes, then none: the line stays stopped (a printer\n"
    "                     that is not ready)\n"
    "  --hang-up-after N  take N bytes, then close the line and exit\n"
    "  --exit-on-close    exit once a writer has sent bytes and closed the line, and\n"
    "                     everything is printed\n"
    "  --listen [HOST:]PORT  a network printer instead: a raw printing socket on\n"
    "                     HOST (127.0.0.1 when not given; 0 a free port), one\n"
    "                     connection at a time, a job on each, read only as the\n"
    "                     printer has room; its first line is then tcp://HOST:PORT\n"
    "  --help             this text\n"
    "\n"
    "Files: OUTPUT_FILE the raw bytes; beside it, when the emulator ends (SIGTERM,\n"
    "SIGINT, SIGHUP, --exit-on-close), NAME.pdf every page at its size and NAME.png a\n"
    "sheet of all pages, small and numbered; the horn lines in --horn-file's PATH.\n"
    "Exit status 0; 2 for a bad command line; 1 when a file or the line fails.\n";

std::variant<Options, std::string> parse_options(int argc, char** argv) {
  Options options;
  bool rate_given = false;
  bool ppm_given = false;
  bool first_page_given = false;
  bool page_timeout_given = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool takes_value = arg == "--printer" || arg == "--rate" || arg == "--ppm" ||
                             arg == "--first-page" || arg == "--buffer" || arg == "--horn-file" ||
                             arg == "--stop-after" || arg == "--hang-up-after" ||
                             arg == "--listen" || arg == "--page-timeout";
    if (takes_value && i + 1 >= argc) return std::string(arg) + " needs a value";
    const std::string_view value = takes_value ? argv[++i] : "";
    const auto bad = [&](const char* wanted) {
      return std::string(arg) + " takes " + wanted + ", not '" + std::string(value) + "'";
    };
    if (arg == "--help") {
      options.help = true;
    } else if (arg == "--exit-on-close") {
      options.exit_on_close = true;
    } else if (arg == "--wide") {
      options.printer.wide = true;
    } else if (arg == "--printer") {
      const auto kind = kind_named(value);
      if (!kind) return bad("line, dot-matrix or laser");
      options.printer.kind = *kind;
    } else if (arg == "--rate") {
      const auto rate = parse_count(value);
      if (!rate || *rate == 0 || *rate > 100'000'000)
        return bad("a whole number of characters a second from 1");
      options.printer.rate = static_cast<double>(*rate);
      rate_given = true;
    } else if (arg == "--ppm") {
      const auto ppm = parse_seconds(value);
      if (!ppm || *ppm <= 0) return bad("a number of pages a minute above 0");
      options.ppm = *ppm;
      ppm_given = true;
    } else if (arg == "--first-page") {
      const auto seconds = parse_seconds(value);
      if (!seconds) return bad("a number of seconds from 0");
      options.first_page = *seconds;
      first_page_given = true;
    } else if (arg == "--page-timeout") {
      const auto seconds = parse_seconds(value);
      if (!seconds || *seconds <= 0) return bad("a number of seconds above 0");
      options.page_timeout = *seconds;
      page_timeout_given = true;
    } else if (arg == "--buffer") {
      options.buffer = parse_count(value);
      if (!options.buffer) return bad("a whole number of bytes from 0");
    } else if (arg == "--horn-file") {
      options.horn_path = value;
    } else if (arg == "--stop-after") {
      options.stop_after = parse_count(value);
      if (!options.stop_after) return bad("a whole number of bytes from 0");
    } else if (arg == "--hang-up-after") {
      options.hang_up_after = parse_count(value);
      if (!options.hang_up_after) return bad("a whole number of bytes from 0");
    } else if (arg == "--listen") {
      options.listen = parse_listen_address(value);
      if (!options.listen) return bad("[HOST:]PORT, a port from 0 to 65535");
    } else if (arg.starts_with("-") && arg.size() > 1) {
      return "unknown option " + std::string(arg);
    } else if (!options.output_path.empty()) {
      return "one output file only, not also '" + std::string(arg) + "'";
    } else {
      options.output_path = arg;
    }
  }
  if (options.help) return options;
  const bool laser = options.printer.kind == PrinterKind::LASER;
  if (laser && rate_given)
    return std::string("--rate is for a line or dot-matrix printer; a laser printer takes --ppm");
  if (!laser && (ppm_given || first_page_given || page_timeout_given))
    return std::string("--ppm, --first-page and --page-timeout are for a laser printer");
  if (options.printer.wide && options.printer.kind != PrinterKind::DOT_MATRIX) {
    return std::string("--wide is for a dot-matrix printer");
  }
  if (options.output_path.empty()) return std::string("no OUTPUT_FILE given");
  return options;
}

PaceSetup pace_setup(const Options& options) {
  const bool laser = options.printer.kind == PrinterKind::LASER;
  return PaceSetup{options.printer, options.ppm, options.first_page,
                   options.buffer.value_or(laser ? LASER_MEMORY : 0)};
}

}  // namespace kveltar::emulator

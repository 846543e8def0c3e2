// The printer emulator's command line.
#include "emulator/emulator_options.h"

#include <getopt.h>

#include <charconv>
#include <cstddef>
#include <iterator>
#include <string_view>
#include <vector>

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

// The largest receive buffer taken: 1 GiB, well inside the int the system is given.
constexpr std::uint64_t MOST_RECEIVE_BUFFER = 1ULL << 30;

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
    "usage: kveltar-emulator [--printer line|dot-matrix|laser] [--wide] [--pins 9|24]\n"
    "         [--rate CPS] [--feed IN_PER_S] [--ppm N] [--first-page S]\n"
    "         [--page-timeout S] [--paper letter|a4] [--buffer BYTES]\n"
    "         [--horn-file PATH] [--stop-after N] [--hang-up-after N]\n"
    "         [--exit-on-close] [--listen [HOST:]PORT] [--receive-buffer BYTES]\n"
    "         [--] OUTPUT_FILE\n"
    "       kveltar-emulator -h|--help|--version\n";

const char VERSION[] = "kveltar-emulator (kveltar) " KVELTAR_VERSION "\n";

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
    "              15 cpi, SO, Esc SO, Esc W n double width, DC4 ends SO, Esc 4/5\n"
    "              italic, Esc p n proportional, Esc ! n master select (every\n"
    "              bit), Esc 0, Esc 1 (9 pins), Esc 2, Esc 3 n, Esc A n line\n"
    "              spacing, Esc x n letter quality, Esc s n half speed, Esc U n\n"
    "              one direction, Esc @ reset (the line gathered cleared), Esc C\n"
    "              n, Esc C 0 n form length; a line longer than the carriage\n"
    "              goes on on the next line; tab stops every 0.8 in at any pitch\n"
    "  laser       PCL 5 on letter paper: text from 0.5 in down, 60 lines at 6 lpi,\n"
    "              from 0.25 in in, 80 columns at 10 cpi, clipped at the right\n"
    "              margin: Esc E reset (prints a page that holds text), Esc & l # O\n"
    "              orientation (prints a page that holds text and starts a new\n"
    "              one), Esc & l # A page size (1 executive, 2 letter, 3 legal,\n"
    "              26 A4), Esc & l # X copies of each page, Esc & l # H paper\n"
    "              source (prints a page that holds text), Esc ( s # H pitch,\n"
    "              Esc & k # S pitch mode, Esc ( s # B stroke weight (3 and up\n"
    "              bold), Esc & l # D lines an inch, Esc & l # C line spacing in\n"
    "              1/48 in, Esc & l # E top margin, Esc & l # F text length,\n"
    "              Esc & s # C end-of-line wrap (0 on), Esc & k # G line\n"
    "              termination, form feed (ejects a sheet, a blank one too)\n"
    "Every other command is skipped with its parameters and data, never printed.\n"
    "\n"
    "Options:\n"
    "  --printer KIND     the printer emulated (above); line when not given\n"
    "  --wide             dot-matrix: a wide carriage, 136 columns on 14 7/8 in paper\n"
    "  --pins 9|24        dot-matrix: the head (default 9). 24: line spacing Esc 3 n\n"
    "                     in n/180 in, Esc A n in n/60 in, Esc + n in n/360 in;\n"
    "                     letter quality a third of draft; the paper feeds at 2.2 in\n"
    "                     a second after 24 ms (a 1/6 in line feed 100 ms). On either\n"
    "                     head blanks at either end of a line cost no time (logic\n"
    "                     seeking)\n"
    "  --rate CPS         line: bytes a second; dot-matrix: characters a second in\n"
    "                     draft at 10 cpi; 12, 15 and 17.1 cpi print proportionally\n"
    "                     more a second, double width half as many, letter quality\n"
    "                     a quarter, emphasized, double-strike and half speed half;\n"
    "                     in one direction the head goes back across each line at\n"
    "                     draft speed; the paper feeds at 4.5 in a second after\n"
    "                     8 ms (a line feed of 1/6 in 45 ms, a whole form 2.45 s).\n"
    "                     Not given: as fast as they come\n"
    "  --feed IN_PER_S    dot-matrix: the paper's feed in inches a second instead\n"
    "  --ppm N            laser: pages a minute (not given: as fast as pages come)\n"
    "  --first-page S     laser: seconds from a page's last byte to its coming out\n"
    "                     (default 5 with --ppm, 0 without); the next page no\n"
    "                     sooner than 60/N s after it\n"
    "  --page-timeout S   laser: a page left without a form feed is printed once\n"
    "                     nothing has come for S s (default 15), or the line closes\n"
    "  --paper SIZE       letter (the default: 8.5 x 11 in, 11 in fanfold) or a4\n"
    "                     (210 x 297 mm; 12 in fanfold for line and dot-matrix)\n"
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
    "  --receive-buffer BYTES  with --listen: the receive buffer asked of the system\n"
    "                     for each connection (which doubles and bounds it); by\n"
    "                     default the least it allows, so that what the printer has\n"
    "                     no room for waits with the sender\n"
    "  -h, --help         this text\n"
    "  --version          the version\n"
    "\n"
    "Files: OUTPUT_FILE the raw bytes; beside it, when the emulator ends (SIGTERM,\n"
    "SIGINT, SIGHUP, --exit-on-close), NAME.pdf every page at its size and NAME.png a\n"
    "sheet of all pages, small and numbered; the horn lines in --horn-file's PATH.\n"
    "Exit status 0; 2 for a bad command line; 1 when a file or the line fails.\n";

namespace {

// The options given that only some printers take.
struct Given {
  bool rate = false;
  bool feed = false;
  bool pins = false;
  bool laser_only = false;  // --ppm, --first-page, --page-timeout
  bool ppm = false;
  bool first_page = false;
};

// Takes an option's value into the options and notes it in what was given:
// nothing when the value is right, or the words for what the option takes.
using TakeValue = const char* (*)(std::string_view value, Options& options, Given& given);

// One long option: its name, whether it takes a value, and how the value is taken.
struct LongOption {
  const char* name;
  bool takes_value;
  TakeValue take;
};

template <bool Options::*FLAG>
const char* set_flag(std::string_view, Options& options, Given&) {
  options.*FLAG = true;
  return nullptr;
}

template <std::optional<std::uint64_t> Options::*COUNT>
const char* take_byte_count(std::string_view value, Options& options, Given&) {
  options.*COUNT = parse_count(value);
  return options.*COUNT ? nullptr : "a whole number of bytes from 0";
}

const char* take_printer(std::string_view value, Options& options, Given&) {
  const auto kind = kind_named(value);
  if (!kind) return "line, dot-matrix or laser";
  options.printer.kind = *kind;
  return nullptr;
}

const char* take_wide(std::string_view, Options& options, Given&) {
  options.printer.wide = true;
  return nullptr;
}

const char* take_pins(std::string_view value, Options& options, Given& given) {
  if (value != "9" && value != "24") return "9 or 24";
  options.printer.pins = value == "9" ? 9 : 24;
  given.pins = true;
  return nullptr;
}

const char* take_rate(std::string_view value, Options& options, Given& given) {
  const auto rate = parse_count(value);
  if (!rate || *rate == 0 || *rate > 100'000'000) {
    return "a whole number of characters a second from 1";
  }
  options.printer.rate = static_cast<double>(*rate);
  given.rate = true;
  return nullptr;
}

const char* take_feed(std::string_view value, Options& options, Given& given) {
  const auto feed = parse_seconds(value);
  if (!feed || *feed <= 0 || *feed > 1000) return "inches a second above 0, up to 1000";
  options.printer.feed = *feed;
  given.feed = true;
  return nullptr;
}

const char* take_ppm(std::string_view value, Options& options, Given& given) {
  const auto ppm = parse_seconds(value);
  if (!ppm || *ppm <= 0) return "a number of pages a minute above 0";
  options.ppm = *ppm;
  given.laser_only = true;
  given.ppm = true;
  return nullptr;
}

const char* take_first_page(std::string_view value, Options& options, Given& given) {
  const auto seconds = parse_seconds(value);
  if (!seconds) return "a number of seconds from 0";
  options.first_page = *seconds;
  given.laser_only = true;
  given.first_page = true;
  return nullptr;
}

const char* take_page_timeout(std::string_view value, Options& options, Given& given) {
  const auto seconds = parse_seconds(value);
  if (!seconds || *seconds <= 0) return "a number of seconds above 0";
  options.page_timeout = *seconds;
  given.laser_only = true;
  return nullptr;
}

const char* take_paper(std::string_view value, Options& options, Given&) {
  const auto paper = paper_named(value);
  if (!paper) return "letter or a4";
  options.printer.paper = *paper;
  return nullptr;
}

const char* take_horn_file(std::string_view value, Options& options, Given&) {
  if (value.empty()) return "a path";
  options.horn_path = value;
  return nullptr;
}

const char* take_listen(std::string_view value, Options& options, Given&) {
  options.listen = parse_listen_address(value);
  return options.listen ? nullptr : "[HOST:]PORT, a port from 0 to 65535";
}

const char* take_receive_buffer(std::string_view value, Options& options, Given&) {
  const auto bytes = parse_count(value);
  if (!bytes || *bytes == 0 || *bytes > MOST_RECEIVE_BUFFER) {
    return "a whole number of bytes from 1 to 1073741824";
  }
  options.receive_buffer = bytes;
  return nullptr;
}

// Every long option; getopt_long gives each the code FIRST_CODE + its row.
constexpr LongOption LONG_OPTIONS[] = {
    {"printer", true, take_printer},
    {"wide", false, take_wide},
    {"pins", true, take_pins},
    {"rate", true, take_rate},
    {"feed", true, take_feed},
    {"ppm", true, take_ppm},
    {"first-page", true, take_first_page},
    {"page-timeout", true, take_page_timeout},
    {"paper", true, take_paper},
    {"buffer", true, take_byte_count<&Options::buffer>},
    {"horn-file", true, take_horn_file},
    {"stop-after", true, take_byte_count<&Options::stop_after>},
    {"hang-up-after", true, take_byte_count<&Options::hang_up_after>},
    {"exit-on-close", false, set_flag<&Options::exit_on_close>},
    {"listen", true, take_listen},
    {"receive-buffer", true, take_receive_buffer},
    {"help", false, set_flag<&Options::help>},
    {"version", false, set_flag<&Options::version>},
};
// The codes of the long options start past those of the characters.
constexpr int FIRST_CODE = 256;
// The one short option, -h, is --help.
constexpr char SHORT_HELP = 'h';

// The long option of a getopt_long code, or nothing for none.
const LongOption* long_option_of(int code) {
  const int row = code - FIRST_CODE;
  if (row < 0 || row >= static_cast<int>(std::size(LONG_OPTIONS))) return nullptr;
  return &LONG_OPTIONS[row];
}

// The code getopt_long gives a long option.
int code_named(std::string_view name) {
  for (std::size_t row = 0; row < std::size(LONG_OPTIONS); ++row) {
    if (LONG_OPTIONS[row].name == name) return FIRST_CODE + static_cast<int>(row);
  }
  return -1;
}

// The table as getopt_long takes it, ended by an empty row.
std::vector<option> getopt_table() {
  std::vector<option> table;
  for (const LongOption& known : LONG_OPTIONS) {
    const int code = FIRST_CODE + static_cast<int>(table.size());
    table.push_back(
        {known.name, known.takes_value ? required_argument : no_argument, nullptr, code});
  }
  table.push_back({nullptr, 0, nullptr, 0});
  return table;
}

// The long name of a code ("--rate"), for the messages.
std::string long_name(int code) {
  if (const LongOption* known = long_option_of(code)) return std::string("--") + known->name;
  return "-" + std::string(1, static_cast<char>(code));
}

// Takes one option's value into the options; the message when it is wrong.
std::optional<std::string> take_option(int code, std::string_view value, Options& options,
                                       Given& given) {
  const char* wanted = long_option_of(code)->take(value, options, given);
  if (!wanted) return std::nullopt;
  return long_name(code) + " takes " + wanted + ", not '" + std::string(value) + "'";
}

// getopt_long's complaint about an argument whose name more than one long
// option starts with (in the table's order), or nothing when it is none.
std::optional<std::string> ambiguity_of(std::string_view arg, std::string_view abbreviation) {
  std::string possibilities;
  int count = 0;
  for (const LongOption& known : LONG_OPTIONS) {
    if (std::string_view(known.name).starts_with(abbreviation)) {
      possibilities += std::string(" '--") + known.name + "'";
      ++count;
    }
  }
  if (count < 2) return std::nullopt;
  return "option '" + std::string(arg) + "' is ambiguous; possibilities:" + possibilities;
}

// getopt_long's complaint about the argument it stopped at (the one before
// optind), in its own words.
std::string refused(char** argv, int code) {
  const std::string_view arg = argv[optind - 1];
  if (code == ':') return "option '" + long_name(optopt) + "' requires an argument";
  if (arg.starts_with("--")) {
    const std::string_view name = arg.substr(0, arg.find('='));
    if (name.size() < arg.size() && optopt != 0)
      return "option '" + std::string(name) + "' doesn't allow an argument";
    if (const auto ambiguous = ambiguity_of(arg, name.substr(2))) return *ambiguous;
    return "unrecognized option '" + std::string(arg) + "'";
  }
  return "invalid option -- '" + std::string(1, static_cast<char>(optopt)) + "'";
}

// The printers each option is for.
std::optional<std::string> mismatched_options(const Options& options, const Given& given) {
  const PrinterKind kind = options.printer.kind;
  if (kind == PrinterKind::LASER && given.rate)
    return "--rate is for a line or dot-matrix printer; a laser printer takes --ppm";
  if (kind != PrinterKind::LASER && given.laser_only)
    return "--ppm, --first-page and --page-timeout are for a laser printer";
  if (kind != PrinterKind::DOT_MATRIX && (options.printer.wide || given.pins || given.feed))
    return "--wide, --pins and --feed are for a dot-matrix printer";
  if (options.receive_buffer && !options.listen)
    return "--receive-buffer is for a network printer (--listen)";
  return std::nullopt;
}

}  // namespace

std::variant<Options, std::string> parse_options(int argc, char** argv) {
  Options options;
  Given given;
  const std::vector<option> table = getopt_table();
  optind = 0;  // a fresh scan, each call
  opterr = 0;  // the messages are made here, as one line
  for (;;) {
    int code = getopt_long(argc, argv, ":h", table.data(), nullptr);
    if (code == -1) break;
    if (code == SHORT_HELP) code = code_named("help");
    if (code == '?' || code == ':') return refused(argv, code);
    if (const auto wrong = take_option(code, optarg ? optarg : "", options, given)) return *wrong;
  }
  if (options.help || options.version) return options;
  if (optind < argc) options.output_path = argv[optind++];
  if (optind < argc) return "one output file only, not also '" + std::string(argv[optind]) + "'";
  if (const auto wrong = mismatched_options(options, given)) return *wrong;
  if (given.ppm && !given.first_page) options.first_page = DEFAULT_FIRST_PAGE;
  if (options.output_path.empty()) return std::string("no OUTPUT_FILE given");
  return options;
}

PaceSetup pace_setup(const Options& options) {
  const bool laser = options.printer.kind == PrinterKind::LASER;
  return PaceSetup{options.printer, options.ppm, options.first_page,
                   options.buffer.value_or(laser ? LASER_MEMORY : 0)};
}

}  // namespace kveltar::emulator

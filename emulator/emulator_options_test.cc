// Tests of the printer emulator's command line: what each command line gives, or the one line
// that says what is wrong with it, and the pace the options describe.
#include "emulator/emulator_options.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <variant>
#include <vector>

namespace kveltar::emulator {
namespace {

// The options of a command line given as its words after the program's name, or what is wrong.
std::variant<Options, std::string> parsed(const std::vector<std::string>& words) {
  std::vector<std::string> arguments = {"kveltar-emulator"};
  arguments.insert(arguments.end(), words.begin(), words.end());
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  return parse_options(static_cast<int>(arguments.size()), argv.data());
}

// A count option as text: its number, or "-" when it is not given.
std::string count_text(const std::optional<std::uint64_t>& count) {
  return count ? std::to_string(*count) : "-";
}

// Every field of the options on one line, so that a table can say them all.
std::string described(const Options& options) {
  std::ostringstream text;
  text << kind_name(options.printer.kind) << (options.printer.wide ? " wide" : "")
       << " rate=" << options.printer.rate << " ppm=" << options.ppm
       << " first-page=" << options.first_page << " buffer=" << count_text(options.buffer)
       << " horn=" << options.horn_path << " stop=" << count_text(options.stop_after)
       << " hang-up=" << count_text(options.hang_up_after)
       << (options.exit_on_close ? " exit-on-close" : "") << (options.help ? " help" : "")
       << " out=" << options.output_path;
  return text.str();
}

// What the command line gives: the options described, or "error: " and what is wrong.
std::string outcome(const std::vector<std::string>& words) {
  const std::variant<Options, std::string> result = parsed(words);
  if (const std::string* wrong = std::get_if<std::string>(&result)) return "error: " + *wrong;
  return described(std::get<Options>(result));
}

TEST(EmulatorOptions, CommandLinesThatAreRight) {
  const struct {
    std::vector<std::string> words;
    std::string options;
  } cases[] = {
      {{"out"}, "line rate=0 ppm=0 first-page=0 buffer=- horn= stop=- hang-up=- out=out"},
      {{"--rate", "960", "--buffer", "0", "out"},
       "line rate=960 ppm=0 first-page=0 buffer=0 horn= stop=- hang-up=- out=out"},
      {{"--printer", "dot-matrix", "--wide", "--rate", "600", "--buffer", "8192", "paper.bin"},
       "dot-matrix wide rate=600 ppm=0 first-page=0 buffer=8192 horn= stop=- hang-up=- "
       "out=paper.bin"},
      {{"--printer", "laser", "--ppm", "20", "--first-page", "1.5", "out"},
       "laser rate=0 ppm=20 first-page=1.5 buffer=- horn= stop=- hang-up=- out=out"},
      {{"--printer", "laser", "--ppm", "0.5", "--first-page", "0", "out"},
       "laser rate=0 ppm=0.5 first-page=0 buffer=- horn= stop=- hang-up=- out=out"},
      // A printer of so many pages a minute has a first page out; one as
      // fast as pages come has none.
      {{"--printer", "laser", "--ppm", "20", "out"},
       "laser rate=0 ppm=20 first-page=5 buffer=- horn= stop=- hang-up=- out=out"},
      {{"--printer", "laser", "out"},
       "laser rate=0 ppm=0 first-page=0 buffer=- horn= stop=- hang-up=- out=out"},
      {{"--horn-file", "/dev/fd/3", "--stop-after", "0", "--hang-up-after", "12", "--exit-on-close",
        "out"},
       "line rate=0 ppm=0 first-page=0 buffer=- horn=/dev/fd/3 stop=0 hang-up=12 exit-on-close "
       "out=out"},
      // The output file may stand anywhere among the options; the last kind named counts.
      {{"out", "--printer", "laser", "--printer", "line", "--rate", "100000000"},
       "line rate=1e+08 ppm=0 first-page=0 buffer=- horn= stop=- hang-up=- out=out"},
      {{"-"}, "line rate=0 ppm=0 first-page=0 buffer=- horn= stop=- hang-up=- out=-"},
      // --help needs nothing else and skips the checks between options.
      {{"--help"}, "line rate=0 ppm=0 first-page=0 buffer=- horn= stop=- hang-up=- help out="},
      {{"--wide", "--help"},
       "line wide rate=0 ppm=0 first-page=0 buffer=- horn= stop=- hang-up=- help out="},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(c.words), c.options) << testing::PrintToString(c.words);
  }
}

// The options of a command line that must be right; a failure says why not.
Options options_of(const std::vector<std::string>& words) {
  const std::variant<Options, std::string> outcome = parsed(words);
  if (const std::string* wrong = std::get_if<std::string>(&outcome)) {
    ADD_FAILURE() << testing::PrintToString(words) << ": " << *wrong;
    return Options{};
  }
  return std::get<Options>(outcome);
}

// The ends of each range are taken.
TEST(EmulatorOptions, EachRangeTakesItsEnds) {
  EXPECT_EQ(options_of({"--printer", "dot-matrix", "--feed", "1000", "out"}).printer.feed, 1000);
  EXPECT_EQ(options_of({"--printer", "dot-matrix", "--feed", "0.01", "out"}).printer.feed, 0.01);
  EXPECT_EQ(options_of({"--printer", "laser", "--page-timeout", "0.5", "out"}).page_timeout, 0.5);
  EXPECT_EQ(options_of({"--printer", "laser", "--page-timeout", "1000000", "out"}).page_timeout,
            1e6);
  EXPECT_EQ(options_of({"--printer", "laser", "out"}).page_timeout, DEFAULT_PAGE_TIMEOUT);
  EXPECT_EQ(options_of({"--rate", "1", "out"}).printer.rate, 1);
}

TEST(EmulatorOptions, CommandLinesThatAreWrongSayWhy) {
  const struct {
    std::vector<std::string> words;
    std::string error;
  } cases[] = {
      {{}, "no OUTPUT_FILE given"},
      {{"--printer", "laser"}, "no OUTPUT_FILE given"},
      {{"one", "two"}, "one output file only, not also 'two'"},
      {{"--bogus", "out"}, "unrecognized option '--bogus'"},
      {{"-x", "out"}, "invalid option -- 'x'"},
      // An abbreviation of more than one option, as getopt_long says it.
      {{"--p", "3", "out"},
       "option '--p' is ambiguous; possibilities: '--printer' '--pins' '--ppm' "
       "'--page-timeout' '--paper'"},
      {{"--pa=a4", "out"},
       "option '--pa=a4' is ambiguous; possibilities: '--page-timeout' '--paper'"},
      {{"--help", "--bogus"}, "unrecognized option '--bogus'"},
      {{"out", "--rate"}, "option '--rate' requires an argument"},
      {{"--horn-file"}, "option '--horn-file' requires an argument"},
      {{"--printer", "inkjet", "out"}, "--printer takes line, dot-matrix or laser, not 'inkjet'"},
      {{"--rate", "0", "out"},
       "--rate takes a whole number of characters a second from 1, not '0'"},
      {{"--rate", "100000001", "out"},
       "--rate takes a whole number of characters a second from 1, not '100000001'"},
      {{"--rate", "12.5", "out"},
       "--rate takes a whole number of characters a second from 1, not '12.5'"},
      {{"--buffer", "-1", "out"}, "--buffer takes a whole number of bytes from 0, not '-1'"},
      {{"--buffer", "", "out"}, "--buffer takes a whole number of bytes from 0, not ''"},
      {{"--stop-after", "x", "out"}, "--stop-after takes a whole number of bytes from 0, not 'x'"},
      {{"--hang-up-after", "1k", "out"},
       "--hang-up-after takes a whole number of bytes from 0, not '1k'"},
      {{"--printer", "laser", "--ppm", "0", "out"},
       "--ppm takes a number of pages a minute above 0, not '0'"},
      {{"--printer", "laser", "--ppm", "nan", "out"},
       "--ppm takes a number of pages a minute above 0, not 'nan'"},
      {{"--printer", "laser", "--first-page", "-1", "out"},
       "--first-page takes a number of seconds from 0, not '-1'"},
      {{"--printer", "laser", "--first-page", "1000001", "out"},
       "--first-page takes a number of seconds from 0, not '1000001'"},
      {{"--printer", "dot-matrix", "--feed", "0", "out"},
       "--feed takes inches a second above 0, up to 1000, not '0'"},
      {{"--printer", "dot-matrix", "--feed", "1000.5", "out"},
       "--feed takes inches a second above 0, up to 1000, not '1000.5'"},
      {{"--printer", "laser", "--page-timeout", "0", "out"},
       "--page-timeout takes a number of seconds above 0, not '0'"},
      {{"--printer", "laser", "--rate", "100", "out"},
       "--rate is for a line or dot-matrix printer; a laser printer takes --ppm"},
      {{"--ppm", "20", "out"}, "--ppm, --first-page and --page-timeout are for a laser printer"},
      {{"--printer", "dot-matrix", "--first-page", "1", "out"},
       "--ppm, --first-page and --page-timeout are for a laser printer"},
      {{"--wide", "out"}, "--wide, --pins and --feed are for a dot-matrix printer"},
      {{"--printer", "laser", "--wide", "out"},
       "--wide, --pins and --feed are for a dot-matrix printer"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(c.words), "error: " + c.error) << testing::PrintToString(c.words);
  }
}

TEST(EmulatorOptions, PaceOfTheOptionsKeepsTheirPrinterAndFillsInTheLaserMemory) {
  const struct {
    std::vector<std::string> words;
    PrinterKind kind;
    double rate;
    double ppm;
    double first_page;
    std::uint64_t buffer;
  } cases[] = {
      {{"out"}, PrinterKind::LINE, 0, 0, 0, 0},
      {{"--rate", "300", "--buffer", "64", "out"}, PrinterKind::LINE, 300, 0, 0, 64},
      {{"--printer", "dot-matrix", "--rate", "80", "out"}, PrinterKind::DOT_MATRIX, 80, 0, 0, 0},
      {{"--printer", "laser", "--ppm", "8", "--first-page", "2", "out"},
       PrinterKind::LASER,
       0,
       8,
       2,
       LASER_MEMORY},
      {{"--printer", "laser", "--buffer", "0", "out"}, PrinterKind::LASER, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    const PaceSetup pace = pace_setup(std::get<Options>(parsed(c.words)));
    const std::string words = testing::PrintToString(c.words);
    EXPECT_EQ(pace.printer.kind, c.kind) << words;
    EXPECT_EQ(pace.printer.rate, c.rate) << words;
    EXPECT_EQ(pace.ppm, c.ppm) << words;
    EXPECT_EQ(pace.first_page, c.first_page) << words;
    EXPECT_EQ(pace.buffer, c.buffer) << words;
  }
}

}  // namespace
}  // namespace kveltar::emulator

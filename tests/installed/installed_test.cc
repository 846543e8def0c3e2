// The installed files: the Debian package, built as scripts/package builds it
// (without GoogleTest), installed by dpkg into a scratch root, and the same
// build installed with cmake --install (DESTDIR, a prefix): their layout, the
// package under lintian, its dependencies, hardening, licence and documents,
// the manual pages under the linters, the installed program's command line
// and letters, and one whole measurement by the installed program, in its
// share folder, against the installed printer emulator in a real terminal.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>

#include "tests/e2e/accuracy_row.h"
#include "tests/e2e/harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

const fs::path ROOT = KVELTAR_INSTALLED_ROOT;

// The two ways of installing, each with the folder its prefix ends up in.
struct Installation {
  const char* what;
  fs::path prefix;
};

const Installation INSTALLATIONS[] = {
    {"Debian package", ROOT / "deb/usr"},
    {"cmake --install", ROOT / "destdir/opt/kveltar"},
};

// What a shell command line wrote (its standard output and error together) and its status.
struct CommandResult {
  int status;
  std::string output;
};

// Runs a shell command line.
CommandResult run_shell(const std::string& line) {
  kveltar::ChildProcess shell({"sh", "-c", "{ " + line + "; } 2>&1"});
  CommandResult result;
  result.output = shell.read_output();
  result.status = kveltar::shell_status(shell.wait());
  return result;
}

TEST(InstalledFiles, LieWhereALinuxToolsDo) {
  const char* files[] = {
      "bin/kveltar",
      "bin/kveltar-emulator",
      "share/kveltar/KVELTARN.ASC",
      "share/kveltar/KVELTARW.ASC",
      "share/man/man1/kveltar.1.gz",
      "share/man/man1/kveltar-emulator.1.gz",
      "share/doc/kveltar/README.md.gz",
      "share/doc/kveltar/changelog.gz",
      "share/doc/kveltar/copyright",
  };
  for (const Installation& installation : INSTALLATIONS) {
    for (const char* file : files) {
      EXPECT_TRUE(fs::is_regular_file(installation.prefix / file))
          << installation.what << ": " << file;
    }
    for (const char* program : {"bin/kveltar", "bin/kveltar-emulator"}) {
      EXPECT_EQ(access((installation.prefix / program).c_str(), X_OK), 0)
          << installation.what << ": " << program;
    }
    for (const char* letter : {"KVELTARN.ASC", "KVELTARW.ASC"}) {
      EXPECT_EQ(read_file(installation.prefix / "share/kveltar" / letter),
                read_file(fs::path(KVELTAR_SOURCE_DATA_DIR) / letter))
          << installation.what << ": " << letter;
    }
  }
  // The package holds nothing else: no test, no library, no header.
  std::set<std::string> shipped;
  for (const auto& entry : fs::recursive_directory_iterator(ROOT / "deb/usr")) {
    if (entry.is_regular_file()) shipped.insert(fs::relative(entry.path(), ROOT / "deb/usr"));
  }
  EXPECT_EQ(shipped, std::set<std::string>(std::begin(files), std::end(files)));
}

// The package's control fields, one "Name: value" a line.
std::string control_field(const std::string& name) {
  const std::string control = "\n" + read_file(ROOT / "control");
  const std::size_t start = control.find("\n" + name + ": ");
  if (start == std::string::npos) return {};
  const std::size_t value = start + name.size() + 3;
  return control.substr(value, control.find('\n', value) - value);
}

// dpkg installed it, with its dependencies met by what this machine has.
TEST(InstalledFiles, PackageIsInstalledByDpkg) {
  const std::string database = shell_quote((ROOT / "deb/var/lib/dpkg").string());
  const CommandResult status =
      run_shell("dpkg-query --admindir=" + database + " -W -f='${Status} ${Version}' kveltar");
  EXPECT_EQ(status.status, 0) << status.output;
  EXPECT_EQ(status.output, "install ok installed " + control_field("Version"));
  const CommandResult files = run_shell("dpkg-query --admindir=" + database + " -L kveltar");
  for (const char* file : {"/usr/bin/kveltar", "/usr/share/kveltar/KVELTARN.ASC",
                           "/usr/share/doc/kveltar/copyright"}) {
    EXPECT_NE(files.output.find(std::string(file) + "\n"), std::string::npos) << file << " in\n"
                                                                              << files.output;
  }
}

// The package's build has no GoogleTest to find and builds no test.
TEST(InstalledFiles, PackageIsBuiltWithoutGoogleTest) {
  const fs::path build = KVELTAR_PACKAGE_BUILD;
  const std::string cache = read_file(build / "CMakeCache.txt");
  EXPECT_NE(cache.find("\nCMAKE_DISABLE_FIND_PACKAGE_GTest:UNINITIALIZED=ON\n"), std::string::npos);
  EXPECT_NE(cache.find("\nKVELTAR_TESTS:BOOL=OFF\n"), std::string::npos);
  EXPECT_EQ(cache.find("GTest_DIR:PATH=/"), std::string::npos);
  EXPECT_FALSE(fs::exists(build / "kveltar_tests"));
  EXPECT_TRUE(fs::exists(build / "kveltar"));
}

// lintian's every check, the pedantic ones too: no error and no warning.
TEST(InstalledFiles, PackagePassesLintian) {
  const fs::path package =
      ROOT / "package" /
      ("kveltar_" + control_field("Version") + "_" + control_field("Architecture") + ".deb");
  ASSERT_TRUE(fs::is_regular_file(package)) << package;
  const CommandResult lint = run_shell("lintian --pedantic --display-info --no-tag-display-limit " +
                                       shell_quote(package.string()) + " 2>/dev/null");
  std::istringstream lines(lint.output);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_FALSE(line.starts_with("E: ") || line.starts_with("W: ")) << line;
  }
  EXPECT_EQ(lint.status, 0) << lint.output;
}

// The programs as Debian builds its own (dpkg-buildflags with every
// hardening feature): fortified functions, the stack protector, full RELRO
// and BIND_NOW, position independent; stripped of symbols and .comment.
TEST(InstalledFiles, ProgramsAreHardenedAndStripped) {
  for (const char* name : {"kveltar", "kveltar-emulator"}) {
    const std::string program = shell_quote((ROOT / "deb/usr/bin" / name).string());
    const std::string sections = run_shell("readelf -S -W " + program).output;
    EXPECT_EQ(sections.find(".comment"), std::string::npos) << name << "\n" << sections;
    EXPECT_EQ(sections.find(".symtab"), std::string::npos) << name << "\n" << sections;
    const std::string dynamic = run_shell("readelf -d -W " + program).output;
    EXPECT_NE(dynamic.find("BIND_NOW"), std::string::npos) << name << "\n" << dynamic;
    EXPECT_NE(dynamic.find("PIE"), std::string::npos) << name << "\n" << dynamic;
    const std::string segments = run_shell("readelf -l -W " + program).output;
    EXPECT_NE(segments.find("GNU_RELRO"), std::string::npos) << name << "\n" << segments;
    const std::string symbols = run_shell("readelf --dyn-syms -W " + program).output;
    EXPECT_NE(symbols.find("__stack_chk_fail"), std::string::npos) << name;
    EXPECT_TRUE(std::regex_search(symbols, std::regex("__[a-z]+_chk@"))) << name << " fortified";
  }
}

// The licence, the changelog of this version and the README, where Debian
// users look for them.
TEST(InstalledFiles, DocumentsSayTheLicenceAndTheChanges) {
  const fs::path doc = ROOT / "deb/usr/share/doc/kveltar";
  const std::string copyright = read_file(doc / "copyright");
  EXPECT_TRUE(copyright.starts_with("Format: ")) << copyright;
  EXPECT_NE(copyright.find("\nFiles: *\n"), std::string::npos) << copyright;
  EXPECT_NE(copyright.find("\nLicense: Expat\n"), std::string::npos) << copyright;
  EXPECT_NE(read_file(fs::path(KVELTAR_SOURCE_DIR) / "LICENSE").find("MIT License"),
            std::string::npos);
  const std::string changelog =
      run_shell("zcat " + shell_quote((doc / "changelog.gz").string())).output;
  EXPECT_TRUE(changelog.starts_with("kveltar (" + control_field("Version") + ") ")) << changelog;
  EXPECT_EQ(run_shell("zcat " + shell_quote((doc / "README.md.gz").string())).output,
            read_file(fs::path(KVELTAR_SOURCE_DIR) / "README.md"));
}

// The installed program's command line, without a terminal: its version is
// the package's, its usage names its own share folder.
TEST(InstalledProgram, AnswersHelpAndVersion) {
  const std::string program = shell_quote(KVELTAR_BINARY);
  const CommandResult version = run_shell(program + " --version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.output, "kveltar " + control_field("Version") + "\n");
  const CommandResult help = run_shell(program + " --help");
  EXPECT_EQ(help.status, 0);
  const std::string share = fs::canonical(ROOT / "deb/usr/share/kveltar").string();
  EXPECT_NE(help.output.find("then in " + share + ".\n"), std::string::npos) << help.output;
  const CommandResult refused = run_shell(program + " --verbose");
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.output, "kveltar: unknown argument \"--verbose\"; try kveltar --help\n");
}

// Run in a folder without letters, the installed program loads its own.
TEST(InstalledProgram, FindsItsLettersFromAnyFolder) {
  ScratchDir dir;
  Terminal terminal;
  terminal.start_program(dir, {{"LPT1", "unused"}});
  ASSERT_TRUE(terminal.wait_for_text("Select printer speed test data file: "))
      << terminal.snapshot().dump();
  terminal.type("2");
  terminal.press({"Enter"});
  ASSERT_TRUE(terminal.wait_for_text("Loading Data . . . Done!")) << terminal.snapshot().dump();
  ASSERT_TRUE(terminal.wait_for_text("make and model: ")) << terminal.snapshot().dump();
  terminal.press({"C-c"});
  ASSERT_TRUE(terminal.wait_for_text(EXIT_PROMPT)) << terminal.snapshot().dump();
  EXPECT_EQ(terminal.answer_exit_prompt(), kveltar::EXIT_BREAK);
}

TEST(InstalledFiles, PackageDeclaresWhatItNeeds) {
  const std::string control = read_file(ROOT / "control");
  // Found by dpkg-shlibdeps from the programs' own links.
  const std::size_t depends = control.find("\nDepends: ");
  ASSERT_NE(depends, std::string::npos) << control;
  const std::string line = control.substr(depends, control.find('\n', depends + 1) - depends) + ",";
  for (const char* library : {"libc6", "libstdc++6", "libtinfo6", "libcairo2", "libfontconfig1"}) {
    EXPECT_TRUE(line.find(std::string(" ") + library + " (") != std::string::npos ||
                line.find(std::string(" ") + library + ",") != std::string::npos)
        << library << " in" << line;
  }
  EXPECT_NE(control.find("Package: kveltar\n"), std::string::npos) << control;
  EXPECT_NE(control.find("Section: utils\n"), std::string::npos) << control;
  // The emulator's paper is drawn in a monospaced font.
  EXPECT_NE(control.find("Recommends: fonts-dejavu-core\n"), std::string::npos) << control;
}

// Each page as man shows it, the installed emulator's options included.
TEST(InstalledFiles, ManualPagesShowWithoutAWarning) {
  const fs::path pages = ROOT / "deb/usr/share/man/man1";
  for (const char* name : {"kveltar.1.gz", "kveltar-emulator.1.gz"}) {
    const std::string page = shell_quote((pages / name).string());
    const CommandResult lint = run_shell("mandoc -T lint -W all " + page);
    EXPECT_EQ(lint.status, 0) << name << ":\n" << lint.output;
    EXPECT_EQ(lint.output, "") << name;
    const CommandResult groff = run_shell("zcat " + page + " | groff -wall -man -z");
    EXPECT_EQ(groff.status, 0) << name;
    EXPECT_EQ(groff.output, "") << name;
    const CommandResult man =
        run_shell("MANWIDTH=80 man --warnings -E UTF-8 -l " + page + " 2>&1 >/dev/null");
    EXPECT_EQ(man.output, "") << name;
    // Every line of the page fits an 80-column terminal, examples too.
    std::istringstream shown(
        run_shell("MANWIDTH=80 man -E ascii -l " + page + " | col -bx").output);
    for (std::string line; std::getline(shown, line);)
      EXPECT_LE(line.size(), 80u) << name << ": " << line;
  }
}

// A page's text, neither hyphenated nor justified, in plain ASCII.
std::string page_text(const char* name) {
  const fs::path page = ROOT / "deb/usr/share/man/man1" / name;
  return run_shell("MANWIDTH=100 man -E ascii --nh --nj -l " + shell_quote(page.string())).output;
}

TEST(InstalledFiles, ManualPagesSayWhatTheProgramsDo) {
  const std::string kveltar = page_text("kveltar.1.gz");
  for (const char* said : {"looked up in the current directory first",
                           "/usr/share/kveltar",
                           "KVELTARN.ASC",
                           "KVELTARW.ASC",
                           "LPT1",
                           "/dev/usb/lp0",
                           "/dev/ttyS0",
                           "tcp://HOST[:PORT]",
                           "socket://HOST[:PORT]",
                           "ipp://HOST[:PORT]/PATH",
                           "ipps://HOST[:PORT]/PATH",
                           "cups:NAME",
                           "Device timeout",
                           "Out of paper",
                           "File not found",
                           "EXIT STATUS",
                           "130",
                           "Characters per second:  153.11 for 3759 characters.",
                           "--help",
                           "--version",
                           "CUPS_SERVER",
                           "client.conf",
                           "631",
                           "30 seconds",
                           "%",
                           "in module KVELTAR  at address",
                           "LPT1=tcp://",
                           "LPT1=cups:",
                           "lp(1)",
                           "lpstat(1)",
                           "lpadmin(8)",
                           "kveltar-emulator(1)",
                           "/usr/share/doc/kveltar"}) {
    EXPECT_NE(kveltar.find(said), std::string::npos) << said << " in\n" << kveltar;
  }
  // Every option the installed emulator's --help names is on its page.
  const std::string help = run_shell(shell_quote(PRINTER_EMULATOR_BINARY) + " --help").output;
  const std::string emulator = page_text("kveltar-emulator.1.gz");
  static const std::regex option("--[a-z][a-z-]*");
  std::set<std::string> options;
  for (auto it = std::sregex_iterator(help.begin(), help.end(), option);
       it != std::sregex_iterator(); ++it) {
    options.insert(it->str());
  }
  EXPECT_GT(options.size(), 5u) << help;
  for (const std::string& name : options) {
    EXPECT_NE(emulator.find(name), std::string::npos) << name << " in\n" << emulator;
  }
}

// The installed program, run where the package put the letters, measures the
// installed emulator at 2,000 characters a second; the operator stops the
// clock at the printer's horn.
TEST(InstalledProgram, MeasuresAgainstTheInstalledEmulator) {
  ScratchDir dir;
  HornListener horn(dir);
  std::vector<std::string> options = horn.emulator_options();
  options.insert(options.end(), {"--rate", "2000"});
  EmulatedPrinter printer(dir, options);
  Terminal terminal;
  terminal.start_program_in(ROOT / "deb/usr/share/kveltar", dir, {{"LPT1", printer.device()}});
  ASSERT_TRUE(terminal.wait_for_text("Select printer speed test data file: "))
      << terminal.snapshot().dump();
  reach_start_prompt(terminal, "n");
  std::optional<double> printer_seconds;
  {
    Operator watcher(terminal, horn);
    terminal.press({"Enter"});
    printer_seconds = watcher.printer_seconds();
  }
  ASSERT_TRUE(printer_seconds) << "no horn";
  const Snapshot report = wait_for_report(terminal);
  EXPECT_NEAR(reported_seconds(report), *printer_seconds, 0.5) << report.dump();
  terminal.press({"Space"});
  EXPECT_EQ(terminal.wait_for_exit(), EXIT_NORMAL);
  expect_terminal_given_back(terminal);
  const std::string letter = read_file(ROOT / "deb/usr/share/kveltar/KVELTARN.ASC");
  // The emulator prints at its pace after the program's end: the report's form feed ends it.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!printer.bytes().ends_with("\f") && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(50ms);
  const std::string printed = printer.bytes();
  EXPECT_EQ(printed.substr(0, 40), letter.substr(0, 40));
  EXPECT_NE(printed.find("Characters per second:"), std::string::npos);
  EXPECT_TRUE(printed.ends_with("\f"));
}

}  // namespace
}  // namespace e2e

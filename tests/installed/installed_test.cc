// The installed files: the Debian package unpacked into a scratch root and
// the same build installed with cmake --install (DESTDIR, a prefix), their
// layout, the package's dependencies, the manual pages under the linters, and
// one whole measurement by the installed program, in its share folder, against
// the installed printer emulator in a real terminal.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>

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
      "bin/printer_emulator",
      "share/kveltar/KVELTARN.ASC",
      "share/kveltar/KVELTARW.ASC",
      "share/man/man1/kveltar.1.gz",
      "share/man/man1/printer_emulator.1.gz",
  };
  for (const Installation& installation : INSTALLATIONS) {
    for (const char* file : files) {
      EXPECT_TRUE(fs::is_regular_file(installation.prefix / file))
          << installation.what << ": " << file;
    }
    for (const char* program : {"bin/kveltar", "bin/printer_emulator"}) {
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
  for (const auto& entry : fs::recursive_directory_iterator(ROOT / "deb")) {
    if (entry.is_regular_file()) shipped.insert(fs::relative(entry.path(), ROOT / "deb/usr"));
  }
  EXPECT_EQ(shipped, std::set<std::string>(std::begin(files), std::end(files)));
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
  for (const char* name : {"kveltar.1.gz", "printer_emulator.1.gz"}) {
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
  }
}

// A page's text, neither hyphenated nor justified, in plain ASCII.
std::string page_text(const char* name) {
  const fs::path page = ROOT / "deb/usr/share/man/man1" / name;
  return run_shell("MANWIDTH=100 man -E ascii --nh --nj -l " + shell_quote(page.string())).output;
}

TEST(InstalledFiles, ManualPagesSayWhatTheProgramsDo) {
  const std::string kveltar = page_text("kveltar.1.gz");
  for (const char* said :
       {"cd /usr/share/kveltar", "KVELTARN.ASC", "KVELTARW.ASC", "LPT1", "/dev/usb/lp0",
        "/dev/ttyS0", "tcp://HOST[:PORT]", "socket://HOST[:PORT]", "ipp://HOST[:PORT]/PATH",
        "ipps://HOST[:PORT]/PATH", "cups:NAME", "Device timeout", "Out of paper", "File not found",
        "EXIT STATUS", "130", "Characters per second:  153.11 for 3759 characters."}) {
    EXPECT_NE(kveltar.find(said), std::string::npos) << said << " in\n" << kveltar;
  }
  // Every option the installed emulator's --help names is on its page.
  const std::string help = run_shell(shell_quote(PRINTER_EMULATOR_BINARY) + " --help").output;
  const std::string emulator = page_text("printer_emulator.1.gz");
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

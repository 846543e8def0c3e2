// Tests of the names of printers behind the print system and of the jobs' names.
#include "device/print_system_name.h"

#include "device/printer_row.h"

#include <gtest/gtest.h>

namespace kveltar::device {
namespace {

const PrintServer USER_SERVER{"print.example", 8631};

TEST(PrintSystemName, NamesGiveTheServerThePrinterUriAndTheResource) {
  struct Case {
    std::string_view name;
    PrintDestination destination;
  };
  const Case cases[] = {
      {"ipp://printer/ipp/print",
       {{"printer", 631}, false, "ipp://printer/ipp/print", "/ipp/print"}},
      {"ipp://localhost:631/printers/Office",
       {{"localhost", 631}, false, "ipp://localhost:631/printers/Office", "/printers/Office"}},
      {"ipps://10.0.0.7:8443/ipp/print",
       {{"10.0.0.7", 8443}, true, "ipps://10.0.0.7:8443/ipp/print", "/ipp/print"}},
      {"ipp://[::1]:8631/printers/kv",
       {{"::1", 8631}, false, "ipp://[::1]:8631/printers/kv", "/printers/kv"}},
      {"cups:Office",
       {USER_SERVER, false, "ipp://print.example:8631/printers/Office", "/printers/Office"}},
      {"cups:Lab_2-a.b@c",
       {USER_SERVER, false, "ipp://print.example:8631/printers/Lab_2-a.b@c",
        "/printers/Lab_2-a.b@c"}},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(parse_print_destination(test.name, USER_SERVER), test.destination) << test.name;
  }
}

TEST(PrintSystemName, QueueOfALocalSocketServerIsOnLocalhost) {
  const PrintServer local{"/run/cups/cups.sock", 631};
  EXPECT_EQ(parse_print_destination("cups:kv", local),
            (PrintDestination{local, false, "ipp://localhost:631/printers/kv", "/printers/kv"}));
}

TEST(PrintSystemName, NamesThatCannotBeParsedGiveNothing) {
  const std::string_view names[] = {
      "cups:",
      "cups:two words",
      "cups:a/b",
      "cups:a#b",
      "cups:a?b",
      "cups:a\"b",
      "cups:a'b",
      "cups:a\\b",
      "cups:tab\there",
      "cups:caf\xc3\xa9",
      "ipp://",
      "ipp://printer",
      "ipp://printer/",
      "ipp:///printers/kv",
      "ipp://printer:0/ipp",
      "ipp://printer:70000/ipp",
      "ipp://printer:x/ipp",
      "ipp://user@printer/ipp",
      "ipp://printer/ipp\x1b[2J",
      "ipp://[::1/ipp",
      // An encoded control byte: the server would read "/printers/Q".
      "ipp://printer/printers/Q%00",
      "ipp://printer/printers/Q%1b%5b2J",
      "ipps://printer/printers/Q%7F",
      "http://printer/ipp",
      "/dev/lp0",
  };
  for (const std::string_view name : names) {
    EXPECT_EQ(parse_print_destination(name, USER_SERVER), std::nullopt) << name;
  }
  EXPECT_EQ(parse_print_destination(std::string("cups:") + std::string(128, 'q'), USER_SERVER),
            std::nullopt)
      << "a queue name is at most 127 bytes";
  EXPECT_NE(parse_print_destination(std::string("cups:") + std::string(127, 'q'), USER_SERVER),
            std::nullopt);
}

TEST(PrintSystemName, SchemeTellsThisKindOfPrinter) {
  EXPECT_TRUE(is_print_system_name("ipp://printer/ipp"));
  EXPECT_TRUE(is_print_system_name("ipps://printer/ipp"));
  EXPECT_TRUE(is_print_system_name("cups:Office"));
  EXPECT_FALSE(is_print_system_name("tcp://printer"));
  EXPECT_FALSE(is_print_system_name("socket://printer"));
  EXPECT_FALSE(is_print_system_name("/dev/usb/lp0"));
  EXPECT_FALSE(is_print_system_name("cupsx"));
}

TEST(PrintSystemName, JobNameIsTheProgramAndTheModelInPrintableAscii) {
  struct Case {
    std::string model;
    std::string name;
  };
  const Case cases[] = {
      {"", "kveltar"},
      {"Acme Model 7", "kveltar Acme Model 7"},
      {"Acme Model 7\x81", "kveltar Acme Model 7?"},
      {"\x1b[2J\x07\x7f", "kveltar ?[2J??"},
      {std::string(300, 'M'), "kveltar " + std::string(247, 'M')},
  };
  for (const Case& test : cases) EXPECT_EQ(job_name(test.model), test.name) << test.model;
}

// The schemes in any case, and "%" encoding only where it hides nothing.
TEST(PrintSystemName, SchemesInAnyCaseAndHarmlessEncodingsAreTaken) {
  EXPECT_TRUE(is_print_system_name("IPP://printer/ipp"));
  EXPECT_TRUE(is_print_system_name("CUPS:Office"));
  const auto encrypted = parse_print_destination("IPPS://printer/ipp", USER_SERVER);
  ASSERT_NE(encrypted, std::nullopt);
  EXPECT_TRUE(encrypted->encrypted);
  // libcups gives IPP's port only to its schemes in lower case.
  EXPECT_EQ(encrypted->server.port, 631);
  EXPECT_NE(parse_print_destination("ipp://printer/printers/a%20b", USER_SERVER), std::nullopt);
}

// Rows show a queue as typed, an IPv6 address in brackets, and a long name
// shortened.
TEST(PrintSystemName, RowsShowThePrinterAsTyped) {
  const struct {
    std::string name;
    std::string shown;
  } cases[] = {
      {"cups:%51", "ipp://print.example:8631/printers/%51"},
      {"cups:Office", "ipp://print.example:8631/printers/Office"},
      {"ipp://[::1]:1/printers/kv", "ipp://[::1]:1/printers/kv"},
      {"ipps://printer/ipp/print", "ipps://printer:631/ipp/print"},
  };
  for (const auto& test : cases) {
    const auto destination = parse_print_destination(test.name, USER_SERVER);
    ASSERT_NE(destination, std::nullopt) << test.name;
    EXPECT_EQ(shown_printer_uri(*destination), test.shown) << test.name;
  }
  const std::string host(200, 'h');
  const auto long_host = parse_print_destination("ipp://" + host + "/printers/kv", USER_SERVER);
  ASSERT_NE(long_host, std::nullopt);
  const std::string shown = shown_printer_uri(*long_host);
  EXPECT_LE(shown.size(), SHOWN_NAME_LIMIT);
  EXPECT_TRUE(shown.ends_with(":631/printers/kv")) << shown;
}

// The port as CUPS_SERVER names it, where it names one (the host is
// libcups' own); a queue of a server with no usable port cannot be parsed.
TEST(PrintSystemName, UserServerHasThePortCupsServerNames) {
  const struct {
    const char* variable;
    PrintServer server;
  } cases[] = {
      {nullptr, {"localhost", 631}},
      {"127.0.0.1:0", {"localhost", 0}},
      {"127.0.0.1:8631", {"localhost", 8631}},
      {"print.example:70000", {"localhost", 70000}},
      {"print.example", {"localhost", 631}},
      {"[::1]", {"localhost", 631}},
      {"[::1]:8631", {"localhost", 8631}},
      {"::1", {"localhost", 631}},
      {"/run/cups/cups.sock", {"localhost", 631}},
      {"host:x", {"localhost", 631}},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(user_print_server(test.variable, "localhost", 631), test.server)
        << (test.variable == nullptr ? "unset" : test.variable);
  }
  EXPECT_EQ(parse_print_destination("cups:kv", {"127.0.0.1", 0}), std::nullopt);
  EXPECT_EQ(parse_print_destination("cups:kv", {"127.0.0.1", 65536}), std::nullopt);
  EXPECT_NE(parse_print_destination("cups:kv", {"/run/cups/cups.sock", 0}), std::nullopt);
}

}  // namespace
}  // namespace kveltar::device

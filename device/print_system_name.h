// The names of printers behind the print system: "ipp://HOST[:PORT]/PATH"
// and "ipps://..." (an IPP printer, or a queue of a print server), and
// "cups:NAME" (a queue of the print server the user's client uses), and the
// name each job of the program is given.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kveltar::device {

inline constexpr std::string_view IPP_SCHEME = "ipp://";
inline constexpr std::string_view IPPS_SCHEME = "ipps://";
inline constexpr std::string_view QUEUE_SCHEME = "cups:";

// A print server: a host name or address (or a local socket's path) and its port.
struct PrintServer {
  std::string host;
  int port = 0;
  bool operator==(const PrintServer&) const = default;
};

// Where the program's jobs go: the server to connect to, the printer's URI
// that every request names, and the resource the requests are posted to.
struct PrintDestination {
  PrintServer server;
  bool encrypted = false;  // ipps: TLS from the start
  std::string printer_uri;
  std::string resource;
  bool operator==(const PrintDestination&) const = default;
};

// The print server the user's client uses: libcups' host and port, but the
// port as CUPS_SERVER's value names it where it names one, so that a port
// libcups would quietly replace by its default ("127.0.0.1:0" -> 631) is
// seen, and refused, as given: ("127.0.0.1:0", "127.0.0.1", 631) ->
// {"127.0.0.1", 0}; ("[::1]", "::1", 631) -> {"::1", 631}.
PrintServer user_print_server(const char* cups_server_variable, std::string libcups_host,
                              int libcups_port);
// The same from the environment and libcups' settings (client.conf).
PrintServer user_print_server();

// True when the server's port is one a connection can be made to (1..65535)
// or the server is a local socket.
bool is_usable_server(const PrintServer& server);

// True for the names this kind of printer takes (by their scheme alone).
bool is_print_system_name(std::string_view name);

// "ipp://printer/ipp/print" -> {{"printer", 631}, false, that URI, "/ipp/print"};
// "cups:Office" with the user's server {"print.example", 631} ->
// {{"print.example", 631}, false, "ipp://print.example:631/printers/Office",
// "/printers/Office"}. Nothing for a name that cannot be parsed: no host or
// no path, a port outside 1..65535, a queue name CUPS would refuse, any byte
// outside printable ASCII, a URI with an encoded control byte ("%00").
std::optional<PrintDestination> parse_print_destination(std::string_view name,
                                                        const PrintServer& user_server);

// The printer's URI as a row shows it: a queue's name as typed, not
// encoded ("cups:%51" -> "ipp://HOST:631/printers/%51"), shortened as a
// long name is in every row.
std::string shown_printer_uri(const PrintDestination& destination);

// The job's name: the program's name and the model typed, every byte
// outside printable ASCII made "?", at most 255 bytes:
// "Epson FX-80\x81" -> "kveltar Epson FX-80?"; no model yet -> "kveltar".
std::string job_name(std::string_view printer_model);

}  // namespace kveltar::device

// The names of printers behind the print system, parsed with the print system's own URI parser.
#include "device/print_system_name.h"

#include <cups/cups.h>
#include <cups/http.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <utility>

#include "base/printable_text.h"
#include "device/name_scheme.h"
#include "device/printer_row.h"
#include "device/uri_parts.h"

namespace kveltar::device {
namespace {

constexpr std::string_view PROGRAM_NAME = "kveltar";
constexpr std::size_t MAX_JOB_NAME = 255;  // IPP's name(MAX)
constexpr std::size_t MAX_QUEUE_NAME = 127;
// Bytes a queue name may not hold besides spaces and control bytes.
constexpr std::string_view QUEUE_NAME_REFUSED = "/\\?'\"#";
constexpr char LOCAL_SERVER_HOST[] = "localhost";
constexpr int IPP_DEFAULT_PORT = 631;

// A byte a row or an IPP name may carry as it is.
bool is_printable_ascii(char byte) { return byte >= ' ' && byte <= '~'; }

// A queue name as CUPS accepts one: 1 to 127 printable bytes, no space,
// none of / \ ? ' " #.
bool is_queue_name(std::string_view name) {
  return !name.empty() && name.size() <= MAX_QUEUE_NAME &&
         std::all_of(name.begin(), name.end(), [](char byte) {
           return is_printable_ascii(byte) && byte != ' ' &&
                  QUEUE_NAME_REFUSED.find(byte) == std::string_view::npos;
         });
}

// A byte a name must not hide in its encoding: "%00" would end the name
// the server reads ("/printers/Q%00" is queue Q), "%1b" would reach a screen.
bool has_encoded_control_byte(std::string_view uri) {
  for (std::size_t at = uri.find('%'); at != std::string_view::npos && at + 2 < uri.size();
       at = uri.find('%', at + 1)) {
    unsigned value = 0;
    const char* digits = uri.data() + at + 1;
    const auto [end, error] = std::from_chars(digits, digits + 2, value, 16);
    if (error == std::errc{} && end == digits + 2 && (value < 0x20 || value == 0x7f)) return true;
  }
  return false;
}

// "ipp://HOST[:PORT]/PATH" or "ipps://...": the host, its port (631 by
// default) and a path beyond "/".
std::optional<PrintDestination> parse_printer_uri(std::string_view name) {
  if (has_encoded_control_byte(name)) return std::nullopt;
  std::optional<UriParts> uri = split_uri(name);
  if (!uri) return std::nullopt;
  // libcups knows IPP's port only for its schemes in lower case ("IPP://").
  if (uri->port == 0) uri->port = IPP_DEFAULT_PORT;
  if (uri->host.empty() || !uri->user.empty() || uri->resource.size() < 2 || uri->port < 1 ||
      uri->port > 65535) {
    return std::nullopt;
  }
  const bool encrypted = has_scheme(name, IPPS_SCHEME);
  return PrintDestination{{uri->host, uri->port}, encrypted, std::string(name), uri->resource};
}

// "cups:NAME": the queue NAME of the user's print server.
std::optional<PrintDestination> parse_queue(std::string_view queue, const PrintServer& server) {
  if (!is_queue_name(queue) || server.host.empty() || !is_usable_server(server)) {
    return std::nullopt;
  }
  const std::string resource = "/printers/" + std::string(queue);
  // A local socket's server is "localhost" in the printer's URI.
  const char* uri_host = server.host.starts_with('/') ? LOCAL_SERVER_HOST : server.host.c_str();
  std::array<char, 1024> uri{};
  if (httpAssembleURI(HTTP_URI_CODING_ALL, uri.data(), uri.size(), "ipp", nullptr, uri_host,
                      server.port, resource.c_str()) < HTTP_URI_STATUS_OK) {
    return std::nullopt;
  }
  return PrintDestination{server, false, uri.data(), resource};
}

}  // namespace

PrintServer user_print_server(const char* cups_server_variable, std::string libcups_host,
                              int libcups_port) {
  PrintServer server{std::move(libcups_host), libcups_port};
  if (cups_server_variable == nullptr) return server;
  const std::string_view value(cups_server_variable);
  const std::size_t colon = value.rfind(':');
  if (colon == std::string_view::npos || value.find(']', colon) != std::string_view::npos ||
      value.starts_with('/')) {
    return server;
  }
  const std::string_view digits = value.substr(colon + 1);
  int port = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  // An address of IPv6 without brackets ("::1") has colons of its own.
  if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size() ||
      (!value.starts_with('[') && value.substr(0, colon).find(':') != std::string_view::npos)) {
    return server;
  }
  server.port = port;
  return server;
}

PrintServer user_print_server() {
  return user_print_server(std::getenv("CUPS_SERVER"), cupsServer(), ippPort());
}

bool is_usable_server(const PrintServer& server) {
  return server.host.starts_with('/') || (server.port >= 1 && server.port <= 65535);
}

bool is_print_system_name(std::string_view name) {
  return has_scheme(name, IPP_SCHEME) || has_scheme(name, IPPS_SCHEME) ||
         has_scheme(name, QUEUE_SCHEME);
}

std::optional<PrintDestination> parse_print_destination(std::string_view name,
                                                        const PrintServer& user_server) {
  if (!std::all_of(name.begin(), name.end(), is_printable_ascii)) return std::nullopt;
  if (has_scheme(name, QUEUE_SCHEME)) {
    return parse_queue(name.substr(QUEUE_SCHEME.size()), user_server);
  }
  if (has_scheme(name, IPP_SCHEME) || has_scheme(name, IPPS_SCHEME)) {
    return parse_printer_uri(name);
  }
  return std::nullopt;
}

std::string shown_printer_uri(const PrintDestination& destination) {
  const std::optional<UriParts> uri = split_uri(destination.printer_uri);
  std::array<char, 2048> shown{};
  if (!uri || httpAssembleURI(HTTP_URI_CODING_NONE, shown.data(), shown.size(), uri->scheme.c_str(),
                              nullptr, uri->host.c_str(), uri->port,
                              destination.resource.c_str()) < HTTP_URI_STATUS_OK) {
    return shown_name(destination.printer_uri);
  }
  return shown_name(shown.data());
}

std::string job_name(std::string_view printer_model) {
  if (printer_model.empty()) return std::string(PROGRAM_NAME);
  return printable_text(std::string(PROGRAM_NAME) + ' ' + std::string(printer_model), MAX_JOB_NAME);
}

}  // namespace kveltar::device

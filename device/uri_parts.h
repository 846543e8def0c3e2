// A printer's URI split by libcups' own parser, for the names of network
// printers and of printers behind the print system.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kveltar::device {

struct UriParts {
  std::string scheme;
  std::string user;
  std::string host;      // an IPv6 address without its brackets
  int port = 0;          // 0 where the URI names none and libcups knows no default
  std::string resource;  // the path and options, "/" or empty when none
};

// The URI's parts; nothing when libcups cannot split it.
std::optional<UriParts> split_uri(std::string_view uri);

}  // namespace kveltar::device

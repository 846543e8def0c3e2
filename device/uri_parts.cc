// A printer's URI split by libcups' own parser.
#include "device/uri_parts.h"

#include <cups/http.h>

#include <array>

namespace kveltar::device {

std::optional<UriParts> split_uri(std::string_view uri) {
  const std::string text(uri);
  std::array<char, 32> scheme{};
  std::array<char, 256> user{};
  std::array<char, 256> host{};
  std::array<char, 1024> resource{};
  int port = 0;
  const http_uri_status_t status = httpSeparateURI(
      HTTP_URI_CODING_NONE, text.c_str(), scheme.data(), scheme.size(), user.data(), user.size(),
      host.data(), host.size(), &port, resource.data(), resource.size());
  if (status < HTTP_URI_STATUS_OK) return std::nullopt;
  return UriParts{scheme.data(), user.data(), host.data(), port, resource.data()};
}

}  // namespace kveltar::device

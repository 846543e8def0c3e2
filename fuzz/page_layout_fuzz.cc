// Feeds arbitrary printer bytes to the page layout: it must never read past
// the bytes, every command must span at least its Esc and at most the rest,
// every page must have its 66 lines of at most 132 columns, and there can be
// no more pages than form feeds and full pages of line feeds allow.
// Inputs of up to 1024 bytes (fuzz/page_layout_fuzz.options): room for
// several pages, the wrap at column 133 and every command's parameters.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "emulator/page_layout.h"
#include "emulator/printer_commands.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::size_t feeds = 0;
  std::size_t line_feeds = 0;
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    if (bytes[at] == '\f') ++feeds;
    if (bytes[at] == '\n') ++line_feeds;
    if (bytes[at] == '\x1b') {
      const std::size_t length = kveltar::tools::command_length(bytes, at);
      if (length < 1 || length > bytes.size() - at) std::abort();
    }
  }
  // A line wraps only at a printed character (tabs move the head on faster).
  const std::size_t most_lines = line_feeds + bytes.size();
  const std::size_t most_pages = feeds + most_lines / kveltar::tools::PAGE_LINES + 1;
  const auto pages = kveltar::tools::lay_out_pages(bytes);
  if (pages.size() > most_pages) std::abort();
  for (const kveltar::tools::Page& page : pages) {
    if (page.lines.size() != static_cast<std::size_t>(kveltar::tools::PAGE_LINES)) std::abort();
    for (const kveltar::tools::PrintedLine& line : page.lines) {
      if (line.columns.size() > static_cast<std::size_t>(kveltar::tools::WIDEST_COLUMNS)) std::abort();
    }
  }
  return 0;
}

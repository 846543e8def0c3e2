// The page layout: the printed bytes laid out on pages of lines and columns.
#include "emulator/page_layout.h"

#include "base/control_codes.h"
#include "base/cp437.h"
#include "emulator/printer_commands.h"

namespace kveltar::tools {
namespace {

// The print head on the page being printed, and the pages done.
class Head {
 public:
  // Obeys or prints the byte at bytes[at]; returns how many bytes it used.
  std::size_t feed(std::string_view bytes, std::size_t at) {
    const char byte = bytes[at];
    switch (byte) {
      case ESCAPE: return command_length(bytes, at);
      case CARRIAGE_RETURN: column_ = 0; break;
      case LINE_FEED: next_line(); break;
      case FORM_FEED: next_page(); break;
      case BACKSPACE: if (column_ > 0) --column_; break;
      case TAB: column_ = (column_ / TAB_WIDTH + 1) * TAB_WIDTH; break;
      default:
        if (static_cast<unsigned char>(byte) >= FIRST_PRINTABLE && byte != DELETE) strike(byte);
    }
    return 1;
  }

  // The pages, the one in the printer included when anything is on it.
  std::vector<Page> finish() {
    if (used_) pages_.push_back(std::move(page_));
    return std::move(pages_);
  }

 private:
  // Prints a character at the head and moves on; a space leaves no mark.
  void strike(char byte) {
    if (column_ >= WIDEST_COLUMNS) {
      next_line();
      column_ = 0;
    }
    used_ = true;
    if (byte == ' ') {
      ++column_;
      return;
    }
    std::vector<std::string>& columns = page_.lines[static_cast<std::size_t>(line_)].columns;
    if (columns.size() <= static_cast<std::size_t>(column_)) columns.resize(static_cast<std::size_t>(column_) + 1);
    columns[static_cast<std::size_t>(column_)].push_back(byte);
    ++column_;
  }

  // Feeds the paper a line, to the next page after the last line.
  void next_line() {
    used_ = true;
    if (++line_ == PAGE_LINES) next_page();
  }

  // Ejects the page and starts the next one at its top line.
  void next_page() {
    pages_.push_back(std::move(page_));
    page_ = Page{};
    line_ = 0;
    used_ = false;
  }

  std::vector<Page> pages_;
  Page page_;
  int line_ = 0;
  int column_ = 0;
  bool used_ = false;
};

}  // namespace

std::string_view glyph_of(char struck) { return cp437_utf8(static_cast<std::uint8_t>(struck)); }

std::string PrintedLine::text() const {
  std::string text;
  for (const std::string& struck : columns) {
    if (struck.empty()) {
      text.push_back(' ');
    } else {
      text += glyph_of(struck.back());
    }
  }
  return text;
}

std::vector<Page> lay_out_pages(std::string_view printed) {
  Head head;
  for (std::size_t at = 0; at < printed.size();) at += head.feed(printed, at);
  return head.finish();
}

}  // namespace kveltar::tools

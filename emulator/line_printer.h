// The plain line printer: 66 lines a page from the top edge of an 11 in
// letter fanfold (72 of a 12 in A4 fanfold), a new page at every form feed
// and after the last line; lines of up to 132 columns, 80 at 10 an inch
// from a quarter-inch margin, or 132 condensed into the same 8 inches on a
// page with a line longer than 80; every printer command skipped.
#pragma once

#include <string_view>

#include "emulator/page_layout.h"

namespace kveltar::emulator {

class LinePrinter final : public PrinterModel {
 public:
  // rate: bytes a second (0: no time taken).
  LinePrinter(PageSink* sink, double rate, PaperSize paper);

 private:
  CommandScan scan(std::string_view bytes) const override { return scan_any(bytes); }
  void obey(std::string_view) override {}
  void take(char byte) override;
  void end() override;

  // Prints a character at the head and moves on; a space leaves no mark.
  void print(char byte);
  // Feeds the paper a line, to the next page after the last line.
  void next_line();
  // Ejects the page (condensed when a line is longer than 80 columns) and
  // starts the next one at its top line.
  void next_page();
  // Narrows every glyph of the page to the pitch of 132 columns.
  void condense();

  double form_inches_;
  int line_ = 0;
  int column_ = 0;
  int widest_ = 0;
  bool used_ = false;
};

}  // namespace kveltar::emulator

// A laser printer obeying the common PCL 5 commands (pcl_commands() in
// printer_commands.h) on letter or A4 sheets (the paper it is loaded with,
// or the page size a job chooses: executive, letter, legal, A4). On letter
// paper its logical page starts a quarter inch in from the paper's left
// edge (0.2 inch in landscape) and is 8 inches wide (10.6 in landscape); on
// A4 it starts 71/300 in in and is 2338/300 in wide. Text starts at a top
// margin of half an inch and runs at 6 lines an inch down to a half-inch
// bottom margin (60 lines on letter, 45 in landscape), 80 columns at 10
// characters an inch. Text beyond the right margin is clipped
// unless end-of-line wrap is on (Esc & s 0 C). A form feed ejects a sheet,
// from an empty page too. A line feed past the text length, a reset (Esc E),
// an orientation command, a paper source command (Esc & l # H) and a job's
// end print the page when it holds text; only they skip a page without
// text. Every page comes out as many times as the number of copies in force
// when it is printed (Esc & l # X). An orientation command (the same
// orientation again too) sets the margins, text length and spacing back to
// their defaults and starts a new page, as the PCL 5 Technical Reference
// says: "All data received prior to this command is printed, and a Form
// Feed and Carriage Return executed."
#pragma once

#include "emulator/page_layout.h"

namespace kveltar::emulator {

// A page size a PCL printer takes, with its logical page in both
// orientations in inches: the offset from the paper's left edge and the width.
struct LaserSheet {
  int value;  // of Esc & l # A
  double width;
  double height;
  double portrait_offset;
  double portrait_width;
  double landscape_offset;
  double landscape_width;
};

class LaserPrinter final : public PrinterModel {
 public:
  // paper: the size it starts with and a reset sets back (its user default).
  LaserPrinter(PageSink* sink, PaperSize paper);
  void end_job() override;

 private:
  // What a reset sets back.
  struct Format {
    const LaserSheet* sheet = nullptr;
    bool landscape = false;
    double characters_per_inch = 10;
    double line_spacing = 1.0 / 6;  // inches: the vertical motion index
    double top_margin = 0.5;        // inches
    double text_length = 10;        // inches below the top margin
    bool bold = false;
    bool wrap = false;
    int copies = 1;
    int line_termination = 0;  // Esc & k # G
  };

  CommandScan scan(std::string_view bytes) const override { return scan_pcl(bytes); }
  void obey(std::string_view command) override;
  void take(char byte) override;
  void end() override;

  // Obeys one value of a command.
  void act(const PclValue& value);
  // Esc E: the page printed, the format of the loaded paper set back.
  void reset();
  // Esc & l # O: 0 portrait, 1 landscape (2, 3 reversed), each on a new page.
  void set_orientation(double value);
  // Esc & k # S: 0 10, 2 16.67, 4 12 characters an inch.
  void set_pitch_mode(double value);
  // Esc & l # D: one of the line spacings a PCL printer takes.
  void set_lines_per_inch(double value);
  // Esc & l # C: the line spacing in 1/48 inch, 0 (no vertical motion) to the page's length.
  void set_vmi(double value);
  // Esc & l # X: 1 to 32767 copies of each page (more: 32767).
  void set_copies(double value);
  // Esc & l # H: 0 to 6 print the page if it holds text; there is one tray.
  void set_paper_source(double value);
  // Esc & k # G: 0 to 3, which of CR, LF and FF add a line feed or a carriage return.
  void set_line_termination(double value);
  // Esc & l # E: the top margin in lines; the cursor follows it on a blank page at its top.
  void set_top_margin(double lines);
  // Esc & l # F: the text length in lines, within the page.
  void set_text_length(double value);
  // Esc & l # A: a page size of the table starts a page of it.
  void set_page_size(double value);
  // Sets the format a page of this size and orientation starts with.
  void set_defaults(const LaserSheet* sheet, bool landscape);
  // Prints the page if it holds text and starts a page of this size and
  // orientation with its default margins; the font (pitch, weight), the
  // wrap, the copies and the line termination stay, as they are no part of
  // what is set back.
  void start_sheet(const LaserSheet* sheet, bool landscape);
  // The text length that leaves half an inch below it, in whole lines.
  double default_text_length() const;
  double page_width() const;
  double page_height() const;
  double logical_width() const;
  double left_offset() const;
  void print(char byte);
  void carriage_return();
  void line_feed();
  // Ejects the page, a sheet even when it holds nothing; the cursor goes
  // down to the top margin and keeps its column.
  void form_feed();
  // Prints the page when it holds text; the cursor goes to the top margin.
  void page_out();
  // Hands the page on, as many times as the copies in force.
  void print_page();

  const LaserSheet* default_sheet_;
  Format format_;
  double x_ = 0;    // inches from the left margin
  double y_ = 0.5;  // inches from the top edge to the top of the line
};

}  // namespace kveltar::emulator

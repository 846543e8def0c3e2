// A dot-matrix printer obeying the common ESC/P command set (escp_commands()
// in printer_commands.h), on continuous paper 11 inches long: 8.5 inches
// wide with a carriage of 8 inches (80 columns at 10 characters an inch),
// or with a wide carriage 14 7/8 inches wide with 13.6 inches (136
// columns). It prints at 10, 12 or 15 characters an inch, condensed (17.1,
// or 20 from 12), proportional (spaced at 10 on average), double width (half
// as many), emphasized, double-strike, underlined, italic, in draft or
// letter quality, at full or half speed, in both directions or one, at a
// line spacing of 1/6 inch or as set, on forms of 66 lines or as set; Esc ! n
// sets or clears every one of its modes at once. A line feed also returns
// the carriage, as ESC/P's does; a character that does not fit on the
// carriage starts a new line. Tab stops are every 0.8 inch (8 columns at 10
// cpi) whatever the pitch. A form feed feeds to the next form, a blank one
// too.
//
// Its pace, at a draft speed of R characters a second at 10 an inch:
//   a character (a space       1 / (R x cpi / 10) s; letter quality four
//   between marks too)         times that, emphasized, double-strike and
//                              half speed each twice
//   blanks at a line's ends    nothing: the head seeks past them
//   a tab                      the distance it passes, as spaces
//   in one direction           after each line, the head's way back across
//                              what it printed, at R / 10 inches a second
//   paper feed                 8 ms to start, then 4.5 inches a second: a
//                              line feed of 1/6 inch 45 ms, a form feed
//                              from the top of a form 2.45 s
// Commands, carriage returns (but for the way back) and the bell take no
// time.
//
// As a 24-pin printer (--pins 24) it takes its line spacing in its own units
// (Esc 3 n: n/180 in, Esc A n: n/60 in, Esc + n: n/360 in), prints letter quality at a third
// of draft, feeds the paper at 2.2 inches a second after 24 ms (a 1/6 inch
// line feed about 100 ms, an 11 inch form 5 s) and has no Esc 1 (7/72 in).
// --feed sets the paper's speed in inches a second on either head.
//
// Esc @ clears the line being gathered, as the ESC/P references say: what
// was struck since the last carriage return, line feed or form feed is not
// printed (its time, spent as it came, stays spent). Cells are drawn 1/8 in
// tall on either head, so that lines at 1/8 in do not overlap.
#pragma once

#include "emulator/page_layout.h"

namespace kveltar::emulator {

// The 9-pin paper feed: start time and speed.
inline constexpr double FEED_START_SECONDS = 0.008;
inline constexpr double FEED_INCHES_PER_SECOND = 4.5;
// Letter quality prints this many times slower than draft.
inline constexpr double LETTER_QUALITY_SLOWDOWN = 4;
// The 24-pin head's paper feed and letter quality.
inline constexpr double FEED_START_SECONDS_24_PIN = 0.024;
inline constexpr double FEED_INCHES_PER_SECOND_24_PIN = 2.2;
inline constexpr double LETTER_QUALITY_SLOWDOWN_24_PIN = 3;
// The height a character cell is drawn at on either head.
inline constexpr double CELL_INCHES = 1.0 / 8;

class DotMatrixPrinter final : public PrinterModel {
 public:
  DotMatrixPrinter(PageSink* sink, const PrinterSetup& setup);

 private:
  // The modes that Esc @ sets back.
  struct Modes {
    bool emphasized = false;
    bool double_strike = false;
    bool underline = false;
    bool italic = false;
    int pitch = 10;  // 10, 12 or 15
    bool proportional = false;
    bool condensed = false;
    bool double_width = false;
    bool letter_quality = false;
    bool half_speed = false;
    bool unidirectional = false;
    double line_spacing = 1.0 / 6;  // inches
    double form_length = 11;        // inches; the paper's fanfold at the start
  };

  CommandScan scan(std::string_view bytes) const override { return scan_escp(bytes); }
  void obey(std::string_view command) override;
  void take(char byte) override;
  void end() override;

  // Obeys one action, with its parameter bytes.
  void act(EscpAction action, std::string_view parameters);
  // Esc ! n: every mode of its bits set or cleared at once.
  void master_select(unsigned n);
  // Esc W n: double width on or off (off ends the line's too).
  void set_double_width(std::string_view parameters);
  // Esc 3 n: n/216 in, n/180 in on a 24-pin head.
  void set_spacing_216ths(std::string_view parameters);
  // Esc A n: n/72 in (n up to 85), n/60 in on a 24-pin head (up to 127).
  void set_spacing_72nds(std::string_view parameters);
  // Esc @: the modes and the form length set back, the line gathered cleared.
  void reset();
  // Esc C n, Esc C 0 n: the form length in lines or inches.
  void set_form_length_of(std::string_view parameters);
  // Characters an inch in the modes now in force.
  double characters_per_inch() const;
  // Prints a character (a space leaves a mark only when underlined).
  void print(char byte);
  // A tab: on to the next stop, as blanks.
  void tab();
  // The head passes blanks, skipped if no mark follows on the line, or a mark
  // (with the blanks since the last).
  void pass_blank(double inches);
  void pass_mark(double inches);
  // The head's time for a character of this width in the modes in force.
  double print_seconds(double width) const;
  // Printing left to right only: the time the head takes back across what
  // it printed on the line, at its draft speed.
  double return_seconds() const;
  // The time of the paper travelling a distance.
  double travel_seconds(double inches) const;
  // The line gathered is printed: what is struck from here on is the next.
  void line_printed();
  // A new form length, its form beginning where the head is.
  void set_form_length(double inches);
  // Feeds the paper by a distance, to the next form when it passes the end.
  void feed_paper(double inches);
  void line_feed();
  void form_feed();

  double carriage_inches_;
  double left_margin_;  // points from the paper's edge to the first column
  double paper_width_;  // points
  double draft_rate_;
  double default_form_length_;  // inches: the fanfold's, 11 or 12
  bool pins_24_;
  double feed_start_;           // seconds
  double feed_speed_;           // inches a second
  double blank_inches_ = 0;     // the blanks passed since the last mark
  double blank_seconds_ = 0;    // and their time
  double stroke_inches_ = 0;    // the head's printing travel on the line
  bool line_marked_ = false;    // a character printed on the line
  std::size_t line_start_ = 0;  // the first glyph of the line gathered
  Modes modes_;
  bool double_width_line_ = false;
  double x_ = 0;  // inches from the first column
  double y_ = 0;  // inches from the top of the form to the top of the line
  bool used_ = false;
};

}  // namespace kveltar::emulator

// A dot-matrix printer obeying the common ESC/P command set (escp_commands()
// in printer_commands.h), on continuous paper 11 inches long: 8.5 inches
// wide with a carriage of 8 inches (80 columns at 10 characters an inch),
// or with a wide carriage 14 7/8 inches wide with 13.6 inches (136
// columns). It prints at 10, 12 or 15 characters an inch, condensed (17.1,
// or 20 from 12), double width (half as many), emphasized, double-strike,
// underlined, in draft or letter quality, at a line spacing of 1/6 inch or
// as set, on forms of 66 lines or as set. A line feed also returns the
// carriage, as ESC/P's does; a character that does not fit on the carriage
// starts a new line. A form feed feeds to the next form, a blank one too.
//
// Its pace, at a draft speed of R characters a second at 10 an inch:
//   a character (a space too)  1 / (R x cpi / 10) s; letter quality four
//                              times that, emphasized and double-strike
//                              each twice (printed twice over)
//   a tab                      the columns it passes, as spaces
//   paper feed                 8 ms to start, then 4.5 inches a second: a
//                              line feed of 1/6 inch 45 ms, a form feed
//                              from the top of a form 2.45 s
// Commands, carriage returns and the bell take no time.
#pragma once

#include "emulator/page_layout.h"

namespace kveltar::emulator {

// The paper's feed: start time and speed.
inline constexpr double FEED_START_SECONDS = 0.008;
inline constexpr double FEED_INCHES_PER_SECOND = 4.5;
// Letter quality prints this many times slower than draft.
inline constexpr double LETTER_QUALITY_SLOWDOWN = 4;

class DotMatrixPrinter final : public PrinterModel {
 public:
  DotMatrixPrinter(PageSink* sink, const PrinterSetup& setup);

 private:
  // The modes that Esc @ sets back.
  struct Modes {
    bool emphasized = false;
    bool double_strike = false;
    bool underline = false;
    int pitch = 10;  // 10, 12 or 15
    bool condensed = false;
    bool double_width = false;
    bool letter_quality = false;
    double line_spacing = 1.0 / 6;  // inches
    double form_length = 11;        // inches; the paper's fanfold at the start
  };

  CommandScan scan(std::string_view bytes) const override { return scan_escp(bytes); }
  void obey(std::string_view command) override;
  void take(char byte) override;
  void end() override;

  // Obeys one action, with its parameter bytes.
  void act(EscpAction action, std::string_view parameters);
  // Characters an inch in the modes now in force.
  double characters_per_inch() const;
  // Prints a character (a space leaves a mark only when underlined).
  void print(char byte);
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
  Modes modes_;
  bool double_width_line_ = false;
  double x_ = 0;  // inches from the first column
  double y_ = 0;  // inches from the top of the form to the top of the line
  bool used_ = false;
};

}  // namespace kveltar::emulator

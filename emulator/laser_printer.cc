// The laser printer: PCL 5 commands obeyed and text laid out on its pages.
#include "emulator/laser_printer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "base/control_codes.h"

namespace kveltar::emulator {
namespace {

// Within this of a margin a character or a line still fits (rounding).
constexpr double FIT = 1e-6;
// The bottom margin the default text length leaves.
constexpr double BOTTOM_MARGIN = 0.5;
// The line spacings a PCL printer takes, in lines an inch.
constexpr std::array LINES_PER_INCH{1, 2, 3, 4, 6, 8, 12, 16, 24, 48};
// The vertical motion index's unit, in inches.
constexpr double VMI_UNIT = 1.0 / 48;
// The most copies of a page a PCL printer makes.
constexpr int MOST_COPIES = 32767;
// The paper sources: 0 prints the page, 1 to 6 are trays and feeders.
constexpr int LAST_PAPER_SOURCE = 6;
// Line termination: CR adds a line feed in modes 1 and 3; LF and FF add a
// carriage return in modes 2 and 3.
constexpr int LAST_LINE_TERMINATION = 3;
bool cr_adds_line_feed(int mode) { return mode == 1 || mode == 3; }
bool feeds_add_carriage_return(int mode) { return mode >= 2; }

// True when the value is a whole number from first to last.
bool whole_in(double value, double first, double last) {
  return value >= first && value <= last && value == std::floor(value);
}

// The page sizes by their Esc & l # A values, with their logical pages as
// the PCL 5 Technical Reference gives them in 1/300 in (letter: 75 and 2400
// dots portrait, 60 and 3180 landscape; A4: 71 and 2338, 59 and 3365).
constexpr double DOT = 1.0 / 300;
constexpr int LETTER = 2;
constexpr int A4 = 26;
constexpr std::array SHEETS{
    LaserSheet{1, 7.25, 10.5, 75 * DOT, 2025 * DOT, 60 * DOT, 3030 * DOT},  // executive
    LaserSheet{LETTER, 8.5, 11, 75 * DOT, 2400 * DOT, 60 * DOT, 3180 * DOT},
    LaserSheet{3, 8.5, 14, 75 * DOT, 2400 * DOT, 60 * DOT, 4080 * DOT},  // legal
    LaserSheet{A4, 2480 * DOT, 3508 * DOT, 71 * DOT, 2338 * DOT, 59 * DOT, 3365 * DOT},
};

// The sheet of a page size value, or nothing for a size this printer lacks.
const LaserSheet* sheet_of(double value) {
  for (const LaserSheet& sheet : SHEETS) {
    if (sheet.value == value) return &sheet;
  }
  return nullptr;
}

}  // namespace

LaserPrinter::LaserPrinter(PageSink* sink, PaperSize paper)
    : PrinterModel(sink), default_sheet_(sheet_of(paper == PaperSize::A4 ? A4 : LETTER)) {
  set_defaults(default_sheet_, false);
}

double LaserPrinter::page_width() const {
  return format_.landscape ? format_.sheet->height : format_.sheet->width;
}
double LaserPrinter::page_height() const {
  return format_.landscape ? format_.sheet->width : format_.sheet->height;
}
double LaserPrinter::logical_width() const {
  return format_.landscape ? format_.sheet->landscape_width : format_.sheet->portrait_width;
}
double LaserPrinter::left_offset() const {
  return format_.landscape ? format_.sheet->landscape_offset : format_.sheet->portrait_offset;
}

void LaserPrinter::set_defaults(const LaserSheet* sheet, bool landscape) {
  format_ = Format{};
  format_.sheet = sheet;
  format_.landscape = landscape;
  format_.text_length = default_text_length();
  page().width = page_width() * POINTS_PER_INCH;
  page().height = page_height() * POINTS_PER_INCH;
  x_ = 0;
  y_ = format_.top_margin;
}

double LaserPrinter::default_text_length() const {
  const double inches = std::max(0.0, page_height() - format_.top_margin - BOTTOM_MARGIN);
  const double spacing = format_.line_spacing;
  return spacing > 0 ? std::floor(inches / spacing + FIT) * spacing : inches;
}

void LaserPrinter::start_sheet(const LaserSheet* sheet, bool landscape) {
  page_out();
  const Format kept = format_;
  set_defaults(sheet, landscape);
  format_.bold = kept.bold;
  format_.wrap = kept.wrap;
  format_.characters_per_inch = kept.characters_per_inch;
  format_.copies = kept.copies;
  format_.line_termination = kept.line_termination;
}

void LaserPrinter::obey(std::string_view command) {
  for (const PclValue& value : pcl_values(command)) act(value);
}

void LaserPrinter::act(const PclValue& value) {
  // How each action is obeyed, given its value: an action is added as a row.
  using Obey = void (*)(LaserPrinter&, double value);
  static constexpr std::pair<PclAction, Obey> ACTIONS[] = {
      {PclAction::SKIP, [](LaserPrinter&, double) {}},
      {PclAction::RESET, [](LaserPrinter& p, double) { p.reset(); }},
      {PclAction::ORIENTATION, [](LaserPrinter& p, double v) { p.set_orientation(v); }},
      {PclAction::PITCH,
       [](LaserPrinter& p, double v) {
         if (v > 0 && v <= 576) p.format_.characters_per_inch = v;
       }},
      {PclAction::PITCH_MODE, [](LaserPrinter& p, double v) { p.set_pitch_mode(v); }},
      {PclAction::STROKE_WEIGHT,
       [](LaserPrinter& p, double v) {
         if (v >= -7 && v <= 7) p.format_.bold = v >= 3;
       }},
      {PclAction::LINES_PER_INCH, [](LaserPrinter& p, double v) { p.set_lines_per_inch(v); }},
      {PclAction::TOP_MARGIN, [](LaserPrinter& p, double v) { p.set_top_margin(v); }},
      {PclAction::TEXT_LENGTH, [](LaserPrinter& p, double v) { p.set_text_length(v); }},
      {PclAction::LINE_WRAP,
       [](LaserPrinter& p, double v) {
         if (v == 0 || v == 1) p.format_.wrap = v == 0;
       }},
      {PclAction::PAGE_SIZE, [](LaserPrinter& p, double v) { p.set_page_size(v); }},
      {PclAction::COPIES, [](LaserPrinter& p, double v) { p.set_copies(v); }},
      {PclAction::PAPER_SOURCE, [](LaserPrinter& p, double v) { p.set_paper_source(v); }},
      {PclAction::VMI, [](LaserPrinter& p, double v) { p.set_vmi(v); }},
      {PclAction::LINE_TERMINATION, [](LaserPrinter& p, double v) { p.set_line_termination(v); }},
  };
  for (const auto& [known, obey] : ACTIONS) {
    if (known == value.action) return obey(*this, value.value);
  }
}

void LaserPrinter::reset() {
  page_out();
  set_defaults(default_sheet_, false);
}

void LaserPrinter::set_orientation(double value) {
  // Every valid value prints the page and starts a new one, the same
  // orientation again too.
  if (whole_in(value, 0, 3)) {
    start_sheet(format_.sheet, static_cast<int>(value) % 2);
  }
}

void LaserPrinter::set_pitch_mode(double value) {
  if (value == 0) format_.characters_per_inch = 10;
  if (value == 2) format_.characters_per_inch = 16.67;
  if (value == 4) format_.characters_per_inch = 12;
}

void LaserPrinter::set_lines_per_inch(double value) {
  if (std::find(LINES_PER_INCH.begin(), LINES_PER_INCH.end(), value) != LINES_PER_INCH.end()) {
    format_.line_spacing = 1 / value;
  }
}

void LaserPrinter::set_vmi(double value) {
  const double spacing = value * VMI_UNIT;
  if (value >= 0 && spacing <= page_height()) format_.line_spacing = spacing;
}

void LaserPrinter::set_copies(double value) {
  if (value >= 1) format_.copies = static_cast<int>(std::min<double>(value, MOST_COPIES));
}

void LaserPrinter::set_paper_source(double value) {
  if (whole_in(value, 0, LAST_PAPER_SOURCE)) page_out();
}

void LaserPrinter::set_line_termination(double value) {
  if (whole_in(value, 0, LAST_LINE_TERMINATION)) {
    format_.line_termination = static_cast<int>(value);
  }
}

void LaserPrinter::set_top_margin(double lines) {
  const double top = std::floor(lines) * format_.line_spacing;
  if (lines < 0 || top >= page_height()) return;
  const bool at_old_top = !page_marked() && std::abs(y_ - format_.top_margin) < FIT;
  format_.top_margin = top;
  format_.text_length = default_text_length();
  if (at_old_top) y_ = top;
}

void LaserPrinter::set_text_length(double value) {
  const double lines = std::floor(value);
  const double length = lines * format_.line_spacing;
  if (lines >= 1 && length > 0 && format_.top_margin + length <= page_height() + FIT) {
    format_.text_length = length;
  }
}

void LaserPrinter::set_page_size(double value) {
  // "Upon receipt of this command any unprinted pages are printed, the
  // top margin, text length, and left and right margins are set to their
  // user defaults": a new page of that size, in the orientation in force.
  if (const LaserSheet* sheet = sheet_of(value)) start_sheet(sheet, format_.landscape);
}

void LaserPrinter::take(char byte) {
  const double pitch = 1 / format_.characters_per_inch;
  switch (byte) {
    case CARRIAGE_RETURN:
      carriage_return();
      break;
    case LINE_FEED:
      if (feeds_add_carriage_return(format_.line_termination)) x_ = 0;
      line_feed();
      break;
    case FORM_FEED:
      if (feeds_add_carriage_return(format_.line_termination)) x_ = 0;
      form_feed();
      break;
    case BACKSPACE:
      x_ = std::max(0.0, x_ - pitch);
      break;
    case TAB:
      x_ = (std::floor(x_ / (TAB_WIDTH * pitch) + FIT) + 1) * TAB_WIDTH * pitch;
      break;
    default:
      if (static_cast<unsigned char>(byte) >= FIRST_PRINTABLE && byte != DELETE) print(byte);
  }
}

void LaserPrinter::print(char byte) {
  const double pitch = 1 / format_.characters_per_inch;
  if (pitch > logical_width() + FIT) return;  // wider than a whole line: never fits
  if (x_ + pitch > logical_width() + FIT) {
    if (!format_.wrap) return;  // clipped at the right margin
    x_ = 0;
    line_feed();
  }
  if (byte != ' ') {
    strike(Glyph{static_cast<float>((left_offset() + x_) * POINTS_PER_INCH),
                 static_cast<float>(y_ * POINTS_PER_INCH),
                 static_cast<float>(pitch * POINTS_PER_INCH), byte,
                 format_.bold ? BOLD : std::uint8_t{0}});
  }
  x_ += pitch;
}

void LaserPrinter::carriage_return() {
  x_ = 0;
  if (cr_adds_line_feed(format_.line_termination)) line_feed();
}

void LaserPrinter::line_feed() {
  if (format_.line_spacing <= 0) return;  // a VMI of 0: no vertical motion
  y_ += format_.line_spacing;
  const double bottom = format_.top_margin + format_.text_length;
  if (y_ >= bottom - FIT) page_out();
}

void LaserPrinter::form_feed() {
  print_page();
  y_ = format_.top_margin;
}

void LaserPrinter::page_out() {
  if (page_marked()) print_page();
  y_ = format_.top_margin;
}

void LaserPrinter::print_page() {
  eject_copies(format_.copies, page_width() * POINTS_PER_INCH, page_height() * POINTS_PER_INCH);
}

void LaserPrinter::end_job() {
  drop_cut_off_command();
  page_out();
  x_ = 0;  // the next job starts at the left margin of a new page
}

void LaserPrinter::end() {
  if (page_marked()) print_page();
}

}  // namespace kveltar::emulator

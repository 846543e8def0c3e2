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
  return std::floor(inches * format_.lines_per_inch + FIT) / format_.lines_per_inch;
}

void LaserPrinter::start_sheet(const LaserSheet* sheet, bool landscape) {
  page_out();
  const Format kept = format_;
  set_defaults(sheet, landscape);
  format_.bold = kept.bold;
  format_.wrap = kept.wrap;
  format_.characters_per_inch = kept.characters_per_inch;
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
  if (value >= 0 && value <= 3 && value == std::floor(value)) {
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
    format_.lines_per_inch = value;
  }
}

void LaserPrinter::set_top_margin(double lines) {
  const double top = std::floor(lines) / format_.lines_per_inch;
  if (lines < 0 || top >= page_height()) return;
  const bool at_old_top = !page_marked() && std::abs(y_ - format_.top_margin) < FIT;
  format_.top_margin = top;
  format_.text_length = default_text_length();
  if (at_old_top) y_ = top;
}

void LaserPrinter::set_text_length(double value) {
  const double lines = std::floor(value);
  const double length = lines / format_.lines_per_inch;
  if (lines >= 1 && format_.top_margin + length <= page_height() + FIT) {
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
      x_ = 0;
      break;
    case LINE_FEED:
      line_feed();
      break;
    case FORM_FEED:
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

void LaserPrinter::line_feed() {
  y_ += 1 / format_.lines_per_inch;
  const double bottom = format_.top_margin + format_.text_length;
  if (y_ >= bottom - FIT) page_out();
}

void LaserPrinter::form_feed() {
  eject(page_width() * POINTS_PER_INCH, page_height() * POINTS_PER_INCH);
  y_ = format_.top_margin;
}

void LaserPrinter::page_out() {
  if (page_marked()) eject(page_width() * POINTS_PER_INCH, page_height() * POINTS_PER_INCH);
  y_ = format_.top_margin;
}

void LaserPrinter::end_job() {
  drop_cut_off_command();
  page_out();
  x_ = 0;  // the next job starts at the left margin of a new page
}

void LaserPrinter::end() {
  if (page_marked()) eject(page_width() * POINTS_PER_INCH, page_height() * POINTS_PER_INCH);
}

}  // namespace kveltar::emulator

// The dot-matrix printer: ESC/P commands obeyed, text laid out on continuous
// paper, and the time the head and the paper take.
#include "emulator/dot_matrix_printer.h"

#include <cmath>
#include <utility>

#include "base/control_codes.h"

namespace kveltar::emulator {
namespace {

constexpr double NARROW_CARRIAGE = 8;
constexpr double WIDE_CARRIAGE = 13.6;
constexpr double WIDE_PAPER = 14.875;
constexpr double NARROW_PAPER = 8.5;
// Within this of the carriage's end a character still fits (rounding).
constexpr double FIT = 1e-6;
// The tab stops: every 8 columns at 10 cpi, where they stay at any pitch.
constexpr double TAB_STOP_INCHES = TAB_WIDTH / 10.0;
// Esc ! n: the bit of each mode.
constexpr unsigned MASTER_ELITE = 1;
constexpr unsigned MASTER_PROPORTIONAL = 2;
constexpr unsigned MASTER_CONDENSED = 4;
constexpr unsigned MASTER_EMPHASIZED = 8;
constexpr unsigned MASTER_DOUBLE_STRIKE = 16;
constexpr unsigned MASTER_DOUBLE_WIDTH = 32;
constexpr unsigned MASTER_ITALIC = 64;
constexpr unsigned MASTER_UNDERLINE = 128;

// The first parameter byte as a number, 0 when there is none.
unsigned first_of(std::string_view parameters) {
  return parameters.empty() ? 0 : static_cast<unsigned char>(parameters[0]);
}

// The on/off value of the first parameter byte: 0 or '0' off, 1 or '1' on;
// any other leaves the mode as it was.
bool switch_of(std::string_view parameters, bool was) {
  const char parameter = parameters.empty() ? 0 : parameters[0];
  if (parameter == 0 || parameter == '0') return false;
  if (parameter == 1 || parameter == '1') return true;
  return was;
}

}  // namespace

DotMatrixPrinter::DotMatrixPrinter(PageSink* sink, const PrinterSetup& setup)
    : PrinterModel(sink),
      carriage_inches_(setup.wide ? WIDE_CARRIAGE : NARROW_CARRIAGE),
      left_margin_(((setup.wide ? WIDE_PAPER : NARROW_PAPER) - carriage_inches_) / 2 *
                   POINTS_PER_INCH),
      paper_width_((setup.wide ? WIDE_PAPER : NARROW_PAPER) * POINTS_PER_INCH),
      draft_rate_(setup.rate),
      default_form_length_(fanfold_length(setup.paper)),
      pins_24_(setup.pins == 24),
      feed_start_(pins_24_ ? FEED_START_SECONDS_24_PIN : FEED_START_SECONDS),
      feed_speed_(setup.feed > 0
                      ? setup.feed
                      : (pins_24_ ? FEED_INCHES_PER_SECOND_24_PIN : FEED_INCHES_PER_SECOND)) {
  modes_.form_length = default_form_length_;
  page() = Page{paper_width_, modes_.form_length * POINTS_PER_INCH, {}};
  page().cell_height = CELL_INCHES * POINTS_PER_INCH;
}

void DotMatrixPrinter::obey(std::string_view command) {
  if (command.size() < 2) return;
  const EscpCommand* known = find_escp_command(command[1]);
  if (known) act(known->action, command.substr(2));
}

void DotMatrixPrinter::act(EscpAction action, std::string_view parameters) {
  // How each action is obeyed, given its parameter bytes: an action is
  // added as a row.
  using Obey = void (*)(DotMatrixPrinter&, std::string_view);
  static constexpr std::pair<EscpAction, Obey> ACTIONS[] = {
      {EscpAction::SKIP, [](DotMatrixPrinter&, std::string_view) {}},
      {EscpAction::EMPHASIZED_ON,
       [](DotMatrixPrinter& p, std::string_view) { p.modes_.emphasized = true; }},
      {EscpAction::EMPHASIZED_OFF,
       [](DotMatrixPrinter& p, std::string_view) { p.modes_.emphasized = false; }},
      {EscpAction::DOUBLE_STRIKE_ON,
       [](DotMatrixPrinter& p, std::string_view) { p.modes_.double_strike = true; }},
      {EscpAction::DOUBLE_STRIKE_OFF,
       [](DotMatrixPrinter& p, std::string_view) { p.modes_.double_strike = false; }},
      {EscpAction::UNDERLINE,
       [](DotMatrixPrinter& p, std::string_view n) {
         p.modes_.underline = switch_of(n, p.modes_.underline);
       }},
      {EscpAction::ITALIC_ON,
       [](DotMatrixPrinter& p, std::string_view) { p.modes_.italic = true; }},
      {EscpAction::ITALIC_OFF,
       [](DotMatrixPrinter& p, std::string_view) { p.modes_.italic = false; }},
      {EscpAction::MASTER_SELECT,
       [](DotMatrixPrinter& p, std::string_view n) { p.master_select(first_of(n)); }},
      {EscpAction::PROPORTIONAL,
       [](DotMatrixPrinter& p, std::string_view n) {
         p.modes_.proportional = switch_of(n, p.modes_.proportional);
       }},
      {EscpAction::PITCH_10, [](DotMatrixPrinter& p, std::string_view) { p.modes_.pitch = 10; }},
      {EscpAction::PITCH_12, [](DotMatrixPrinter& p, std::string_view) { p.modes_.pitch = 12; }},
      {EscpAction::PITCH_15, [](DotMatrixPrinter& p, std::string_view) { p.modes_.pitch = 15; }},
      {EscpAction::CONDENSED_ON,
       [](DotMatrixPrinter& p, std::string_view) { p.modes_.condensed = true; }},
      {EscpAction::CONDENSED_OFF,
       [](DotMatrixPrinter& p, std::string_view) { p.modes_.condensed = false; }},
      {EscpAction::DOUBLE_WIDTH_LINE,
       [](DotMatrixPrinter& p, std::string_view) { p.double_width_line_ = true; }},
      {EscpAction::DOUBLE_WIDTH_OFF,
       [](DotMatrixPrinter& p, std::string_view) { p.double_width_line_ = false; }},
      {EscpAction::DOUBLE_WIDTH,
       [](DotMatrixPrinter& p, std::string_view n) { p.set_double_width(n); }},
      {EscpAction::SPACING_8TH,
       [](DotMatrixPrinter& p, std::string_view) { p.modes_.line_spacing = 1.0 / 8; }},
      {EscpAction::SPACING_7_72NDS,
       [](DotMatrixPrinter& p, std::string_view) {
         if (!p.pins_24_) p.modes_.line_spacing = 7.0 / 72;
       }},
      {EscpAction::SPACING_6TH,
       [](DotMatrixPrinter& p, std::string_view) { p.modes_.line_spacing = 1.0 / 6; }},
      {EscpAction::SPACING_216THS,
       [](DotMatrixPrinter& p, std::string_view n) { p.set_spacing_216ths(n); }},
      {EscpAction::SPACING_72NDS,
       [](DotMatrixPrinter& p, std::string_view n) { p.set_spacing_72nds(n); }},
      {EscpAction::SPACING_360THS,
       [](DotMatrixPrinter& p, std::string_view n) {
         if (p.pins_24_) p.modes_.line_spacing = first_of(n) / 360.0;
       }},
      {EscpAction::LETTER_QUALITY,
       [](DotMatrixPrinter& p, std::string_view n) {
         p.modes_.letter_quality = switch_of(n, p.modes_.letter_quality);
       }},
      {EscpAction::HALF_SPEED,
       [](DotMatrixPrinter& p, std::string_view n) {
         p.modes_.half_speed = switch_of(n, p.modes_.half_speed);
       }},
      {EscpAction::UNIDIRECTIONAL,
       [](DotMatrixPrinter& p, std::string_view n) {
         p.modes_.unidirectional = switch_of(n, p.modes_.unidirectional);
       }},
      {EscpAction::RESET, [](DotMatrixPrinter& p, std::string_view) { p.reset(); }},
      {EscpAction::FORM_LENGTH,
       [](DotMatrixPrinter& p, std::string_view n) { p.set_form_length_of(n); }},
  };
  for (const auto& [known, obey] : ACTIONS) {
    if (known == action) return obey(*this, parameters);
  }
}

void DotMatrixPrinter::set_double_width(std::string_view parameters) {
  modes_.double_width = switch_of(parameters, modes_.double_width);
  if (!modes_.double_width) double_width_line_ = false;
}

void DotMatrixPrinter::master_select(unsigned n) {
  modes_.pitch = (n & MASTER_ELITE) ? 12 : 10;
  modes_.proportional = (n & MASTER_PROPORTIONAL) != 0;
  modes_.condensed = (n & MASTER_CONDENSED) != 0;
  modes_.emphasized = (n & MASTER_EMPHASIZED) != 0;
  modes_.double_strike = (n & MASTER_DOUBLE_STRIKE) != 0;
  modes_.double_width = (n & MASTER_DOUBLE_WIDTH) != 0;
  if (!modes_.double_width) double_width_line_ = false;
  modes_.italic = (n & MASTER_ITALIC) != 0;
  modes_.underline = (n & MASTER_UNDERLINE) != 0;
}

void DotMatrixPrinter::set_spacing_216ths(std::string_view parameters) {
  modes_.line_spacing = first_of(parameters) / (pins_24_ ? 180.0 : 216.0);
}

void DotMatrixPrinter::set_spacing_72nds(std::string_view parameters) {
  const unsigned n = first_of(parameters);
  if (pins_24_ && n <= 127) modes_.line_spacing = n / 60.0;
  if (!pins_24_ && n <= 85) modes_.line_spacing = n / 72.0;
}

void DotMatrixPrinter::reset() {
  // The line gathered is cleared, not printed; the head returns as it would
  // at the line's end.
  page().glyphs.resize(std::min(page().glyphs.size(), line_start_));
  line_printed();
  const double form_length = modes_.form_length;
  modes_ = Modes{};
  modes_.form_length = form_length;
  set_form_length(default_form_length_);
  double_width_line_ = false;
  x_ = 0;
}

void DotMatrixPrinter::set_form_length_of(std::string_view parameters) {
  // Esc C n: n lines (1-127) of the spacing in force; Esc C 0 n: n inches (1-22).
  const unsigned n = first_of(parameters);
  const bool inches = n == 0 && parameters.size() >= 2;
  const unsigned count = inches ? first_of(parameters.substr(1)) : n;
  if (inches && count >= 1 && count <= 22) set_form_length(count);
  if (!inches && count >= 1 && count <= 127 && modes_.line_spacing > 0) {
    set_form_length(count * modes_.line_spacing);
  }
}

double DotMatrixPrinter::characters_per_inch() const {
  // Proportional characters are spaced at 10 cpi on average, and
  // proportional overrides condensed.
  if (modes_.proportional) return (modes_.double_width || double_width_line_) ? 5 : 10;
  double cpi = modes_.pitch;
  if (modes_.condensed && modes_.pitch == 10) cpi = 120.0 / 7;  // 17.1
  if (modes_.condensed && modes_.pitch == 12) cpi = 20;
  if (modes_.double_width || double_width_line_) cpi /= 2;
  return cpi;
}

void DotMatrixPrinter::take(char byte) {
  if (const EscpCommand* control = find_escp_control_code(byte)) {
    act(control->action, {});
    return;
  }
  switch (byte) {
    case CARRIAGE_RETURN:
      x_ = 0;
      line_printed();
      break;
    case LINE_FEED:
      line_feed();
      break;
    case FORM_FEED:
      form_feed();
      break;
    case BACKSPACE:
      x_ = std::max(0.0, x_ - 1 / characters_per_inch());
      break;
    case TAB:
      tab();
      break;
    default:
      if (static_cast<unsigned char>(byte) >= FIRST_PRINTABLE && byte != DELETE) print(byte);
  }
}

void DotMatrixPrinter::print(char byte) {
  const double width = 1 / characters_per_inch();
  if (x_ + width > carriage_inches_ + FIT) {  // the carriage is full: on to the next line
    x_ = 0;
    line_feed();
  }
  used_ = true;
  if (byte != ' ' || modes_.underline) {
    std::uint8_t style = 0;
    if (modes_.emphasized) style |= BOLD;
    if (modes_.double_strike) style |= DOUBLE_STRIKE;
    if (modes_.underline) style |= UNDERLINED;
    if (modes_.italic) style |= ITALIC;
    strike(Glyph{static_cast<float>(left_margin_ + x_ * POINTS_PER_INCH),
                 static_cast<float>(y_ * POINTS_PER_INCH),
                 static_cast<float>(width * POINTS_PER_INCH), byte, style});
  }
  if (byte == ' ' && !modes_.underline) {
    pass_blank(width);
  } else {
    pass_mark(width);
  }
}

void DotMatrixPrinter::tab() {
  const double next = (std::floor(x_ / TAB_STOP_INCHES + FIT) + 1) * TAB_STOP_INCHES;
  if (next > carriage_inches_ + FIT) return;  // no stop left on the carriage: ignored
  used_ = true;
  pass_blank(next - x_);
}

void DotMatrixPrinter::pass_blank(double inches) {
  x_ += inches;
  blank_inches_ += inches;  // skipped if no mark follows on the line
  blank_seconds_ += print_seconds(inches);
}

void DotMatrixPrinter::pass_mark(double inches) {
  x_ += inches;
  if (line_marked_) {
    add_busy(blank_seconds_);
    stroke_inches_ += blank_inches_;
  }
  add_busy(print_seconds(inches));
  stroke_inches_ += inches;
  blank_inches_ = 0;
  blank_seconds_ = 0;
  line_marked_ = true;
}

double DotMatrixPrinter::print_seconds(double width) const {
  if (draft_rate_ <= 0) return 0;
  double seconds = width / (draft_rate_ / 10);  // the head's draft speed in inches a second
  if (modes_.letter_quality)
    seconds *= pins_24_ ? LETTER_QUALITY_SLOWDOWN_24_PIN : LETTER_QUALITY_SLOWDOWN;
  if (modes_.emphasized) seconds *= 2;
  if (modes_.double_strike) seconds *= 2;
  if (modes_.half_speed) seconds *= 2;
  return seconds;
}

double DotMatrixPrinter::return_seconds() const {
  if (draft_rate_ <= 0 || !modes_.unidirectional) return 0;
  return stroke_inches_ / (draft_rate_ / 10);
}

double DotMatrixPrinter::travel_seconds(double inches) const {
  return inches > 0 ? feed_start_ + inches / feed_speed_ : 0;
}

void DotMatrixPrinter::line_printed() {
  add_busy(return_seconds());
  line_start_ = page().glyphs.size();
  line_marked_ = false;
  blank_inches_ = 0;
  blank_seconds_ = 0;
  stroke_inches_ = 0;
}

// The print position becomes the top of the new form, as the printer takes a
// new form length: the page so far comes out as it is, at its own length, and
// the new form begins on the line the head is on.
void DotMatrixPrinter::set_form_length(double inches) {
  if (inches == modes_.form_length) return;
  modes_.form_length = inches;
  if (used_) {
    eject(paper_width_, inches * POINTS_PER_INCH);
    line_printed();
  } else {
    page().height = inches * POINTS_PER_INCH;
  }
  y_ = 0;
  used_ = false;
}

void DotMatrixPrinter::feed_paper(double inches) {
  line_printed();
  used_ = true;
  add_busy(travel_seconds(inches));
  y_ += inches;
  while (y_ >= modes_.form_length - FIT) {
    y_ = std::max(0.0, y_ - modes_.form_length);
    if (y_ < FIT) y_ = 0;
    eject(paper_width_, modes_.form_length * POINTS_PER_INCH);
    used_ = y_ > 0;
  }
  line_printed();
}

void DotMatrixPrinter::line_feed() {
  x_ = 0;
  double_width_line_ = false;
  feed_paper(modes_.line_spacing);
}

void DotMatrixPrinter::form_feed() {
  x_ = 0;
  double_width_line_ = false;
  feed_paper(modes_.form_length - y_);
}

void DotMatrixPrinter::end() {
  if (used_) feed_paper(modes_.form_length - y_);
}

}  // namespace kveltar::emulator

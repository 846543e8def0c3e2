// The page layout: the stream of bytes gathered into commands and text, the
// plain line printer, and the choice of a printer model by kind.
#include "emulator/page_layout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "base/control_codes.h"
#include "base/cp437.h"
#include "emulator/dot_matrix_printer.h"
#include "emulator/laser_printer.h"

namespace kveltar::emulator {
namespace {

constexpr std::array KIND_NAMES{
    std::pair{PrinterKind::LINE, std::string_view("line")},
    std::pair{PrinterKind::DOT_MATRIX, std::string_view("dot-matrix")},
    std::pair{PrinterKind::LASER, std::string_view("laser")},
};

// The plain line printer: 66 lines from the top edge of letter paper (72 of
// a 12 in A4 fanfold), 80 columns at 10 an inch from a quarter-inch margin,
// or 132 condensed into the same 8 inches on a page with a longer line;
// commands skipped.
class LinePrinter final : public PrinterModel {
 public:
  LinePrinter(PageSink* sink, double rate, PaperSize paper)
      : PrinterModel(sink, rate > 0 ? 1 / rate : 0), form_inches_(fanfold_length(paper)) {
    page().height = form_inches_ * POINTS_PER_INCH;
  }

 private:
  static constexpr int LINES_PER_INCH = 6;
  static constexpr int NORMAL_COLUMNS = 80;
  static constexpr int WIDEST_COLUMNS = 132;
  static constexpr double LEFT_MARGIN = 0.25 * POINTS_PER_INCH;
  static constexpr double TEXT_WIDTH = 8 * POINTS_PER_INCH;
  static constexpr double NORMAL_PITCH = TEXT_WIDTH / NORMAL_COLUMNS;

  CommandScan scan(std::string_view bytes) const override { return scan_any(bytes); }
  void obey(std::string_view) override {}

  void take(char byte) override {
    switch (byte) {
      case CARRIAGE_RETURN:
        column_ = 0;
        break;
      case LINE_FEED:
        next_line();
        break;
      case FORM_FEED:
        next_page();
        break;
      case BACKSPACE:
        if (column_ > 0) --column_;
        break;
      case TAB:
        column_ = (column_ / TAB_WIDTH + 1) * TAB_WIDTH;
        break;
      default:
        if (static_cast<unsigned char>(byte) >= FIRST_PRINTABLE && byte != DELETE) print(byte);
    }
  }

  void end() override {
    if (used_) next_page();
  }

  // Prints a character at the head and moves on; a space leaves no mark.
  void print(char byte) {
    if (column_ >= WIDEST_COLUMNS) {
      next_line();
      column_ = 0;
    }
    used_ = true;
    if (byte != ' ') {
      widest_ = std::max(widest_, column_ + 1);
      strike(Glyph{static_cast<float>(LEFT_MARGIN + column_ * NORMAL_PITCH),
                   static_cast<float>(line_ * CELL_HEIGHT), static_cast<float>(NORMAL_PITCH), byte,
                   0});
    }
    ++column_;
  }

  // Feeds the paper a line, to the next page after the last line.
  void next_line() {
    used_ = true;
    if (++line_ == static_cast<int>(form_inches_ * LINES_PER_INCH)) next_page();
  }

  // Ejects the page (condensed when a line is longer than 80 columns) and
  // starts the next one at its top line.
  void next_page() {
    if (widest_ > NORMAL_COLUMNS) condense();
    eject(8.5 * POINTS_PER_INCH, form_inches_ * POINTS_PER_INCH);
    line_ = 0;
    widest_ = 0;
    used_ = false;
  }

  void condense() {
    const double pitch = TEXT_WIDTH / WIDEST_COLUMNS;
    for (Glyph& glyph : page().glyphs) {
      const double column = std::round((glyph.x - LEFT_MARGIN) / NORMAL_PITCH);
      glyph.x = static_cast<float>(LEFT_MARGIN + column * pitch);
      glyph.width = static_cast<float>(pitch);
    }
  }

  double form_inches_;
  int line_ = 0;
  int column_ = 0;
  int widest_ = 0;
  bool used_ = false;
};

// Keeps every page, for lay_out_pages.
class PageList final : public PageSink {
 public:
  void page_done(Page page) override { pages.push_back(std::move(page)); }
  std::vector<Page> pages;
};

}  // namespace

std::string_view kind_name(PrinterKind kind) {
  for (const auto& [known, name] : KIND_NAMES) {
    if (known == kind) return name;
  }
  return "";
}

std::optional<PrinterKind> kind_named(std::string_view name) {
  for (const auto& [kind, known] : KIND_NAMES) {
    if (known == name) return kind;
  }
  return std::nullopt;
}

std::optional<PaperSize> paper_named(std::string_view name) {
  if (name == "letter") return PaperSize::LETTER;
  if (name == "a4") return PaperSize::A4;
  return std::nullopt;
}

double fanfold_length(PaperSize paper) { return paper == PaperSize::A4 ? 12 : 11; }

std::ostream& operator<<(std::ostream& out, const Glyph& glyph) {
  return out << glyph.byte << " at " << glyph.x << "," << glyph.top << " width " << glyph.width
             << " style " << int{glyph.style};
}

std::string_view glyph_of(char struck) { return cp437_utf8(static_cast<std::uint8_t>(struck)); }

std::unique_ptr<PrinterModel> PrinterModel::make(const PrinterSetup& setup, PageSink* sink) {
  switch (setup.kind) {
    case PrinterKind::DOT_MATRIX:
      return std::make_unique<DotMatrixPrinter>(sink, setup);
    case PrinterKind::LASER:
      return std::make_unique<LaserPrinter>(sink, setup.paper);
    case PrinterKind::LINE:
      break;
  }
  return std::make_unique<LinePrinter>(sink, setup.rate, setup.paper);
}

void PrinterModel::feed(char byte) {
  busy_seconds_ += each_byte_;
  if (data_left_ > 0) {
    --data_left_;
  } else if (!pending_.empty() || byte == ESCAPE) {
    pending_.push_back(byte);
    try_command();
  } else {
    take(byte);
  }
}

void PrinterModel::try_command() {
  const CommandScan found = scan(pending_);
  if (!found.complete) {
    if (pending_.size() >= LONGEST_COMMAND) pending_.clear();  // a runaway: dropped
    return;
  }
  // A command may end before the last byte gathered (an Esc that starts
  // nothing, a value closed by a byte that closes none): the rest is fed again.
  const std::string rest = pending_.substr(found.length);
  pending_.resize(found.length);
  obey(pending_);
  pending_.clear();
  data_left_ = found.data;
  for (const char byte : rest) {
    busy_seconds_ -= each_byte_;  // counted once already
    feed(byte);
  }
}

void PrinterModel::drop_cut_off_command() {
  pending_.clear();
  data_left_ = 0;
}

void PrinterModel::finish() {
  drop_cut_off_command();
  end();
}

void PrinterModel::strike(const Glyph& glyph) {
  if (page_.glyphs.size() < MOST_GLYPHS) {
    page_.glyphs.push_back(glyph);
  } else {
    marked_beyond_cap_ = true;
  }
}

void PrinterModel::eject(double next_width, double next_height) {
  ++pages_done_;
  Page next{next_width, next_height, {}, page_.cell_height};
  if (sink_)
    sink_->page_done(std::exchange(page_, std::move(next)));
  else
    page_ = std::move(next);
  marked_beyond_cap_ = false;
}

std::vector<std::string> page_text(const Page& page, double left, double pitch, double row_height) {
  std::vector<std::vector<std::string_view>> cells;
  for (const Glyph& glyph : page.glyphs) {
    if (glyph.byte == ' ') continue;
    const auto row = static_cast<std::size_t>(std::max(0.0, std::round(glyph.top / row_height)));
    const auto column =
        static_cast<std::size_t>(std::max(0.0, std::round((glyph.x - left) / pitch)));
    if (cells.size() <= row) cells.resize(row + 1);
    if (cells[row].size() <= column) cells[row].resize(column + 1);
    cells[row][column] = glyph_of(glyph.byte);
  }
  std::vector<std::string> lines;
  for (const auto& row : cells) {
    std::string line;
    for (const std::string_view cell : row) line += cell.empty() ? std::string_view(" ") : cell;
    lines.push_back(line);
  }
  return lines;
}

std::vector<Page> lay_out_pages(std::string_view printed, const PrinterSetup& setup) {
  PageList list;
  const std::unique_ptr<PrinterModel> model = PrinterModel::make(setup, &list);
  model->feed(printed);
  model->finish();
  return std::move(list.pages);
}

}  // namespace kveltar::emulator

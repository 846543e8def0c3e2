// The stream of bytes gathered into commands and text, the pages handed
// on, and the choice of a printer model by kind.
#include "emulator/page_layout.h"

#include <utility>

#include "base/control_codes.h"
#include "emulator/dot_matrix_printer.h"
#include "emulator/laser_printer.h"
#include "emulator/line_printer.h"

namespace kveltar::emulator {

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

void PrinterModel::eject_copies(int copies, double next_width, double next_height) {
  for (int copy = 1; copy < copies; ++copy) {
    ++pages_done_;
    if (sink_) sink_->page_done(page_);
  }
  eject(next_width, next_height);
}

}  // namespace kveltar::emulator

// The laser printer's pages.
#include "emulator/page_pace.h"

#include <algorithm>
#include <utility>

#include "base/control_codes.h"

namespace kveltar::emulator {

PagePace::PagePace(double ppm, double first_page, std::uint64_t buffer, PaperSize paper)
    : page_seconds_(ppm > 0 ? 60 / ppm : 0),
      first_page_(first_page),
      capacity_(std::max<std::uint64_t>(buffer, 1)),
      model_(PrinterModel::make(PrinterSetup{PrinterKind::LASER, false, 0, paper}, nullptr)) {}

std::uint64_t PagePace::room(double now) {
  advance(now);
  const std::uint64_t held = taken_ - freed_;
  if (held >= capacity_ && pages_.empty()) {
    page_complete(now);  // the page alone fills the memory
  }
  return capacity_ - std::min(capacity_, held);
}

void PagePace::take(std::string_view bytes, double now) {
  advance(now);
  // A page being received is not printing: bytes after a rest start the
  // printer from idle even when the page held has text (a feature that
  // prints a character, sent before the run's first line).
  if (pages_.empty() && bells_.empty() && now - quiet_since_ >= IDLE_SECONDS) idle_since_ = now;
  quiet_since_ = now;
  for (const char byte : bytes) {
    const std::uint64_t pages_before = model_->pages_done();
    model_->feed(byte);
    ++taken_;
    pages_printed(pages_before, now);
    if (byte != BELL) continue;
    if (model_->page_marked() || pages_.empty()) {
      bells_.push_back(PrintedBell{now, idle_since_});
    } else {
      pages_.back().bells.push_back(PrintedBell{now, idle_since_});
    }
  }
  // A bell on a page without text, with every page before it out, sounds now.
  if (!model_->page_marked() && pages_.empty()) {
    printed_bells_.insert(printed_bells_.end(), bells_.begin(), bells_.end());
    bells_.clear();
  }
}

void PagePace::pages_printed(std::uint64_t pages_before, double now) {
  const std::uint64_t copies = model_->pages_done() - pages_before;
  if (copies > 0) page_complete(now, copies);
}

void PagePace::page_complete(double now, std::uint64_t copies) {
  for (std::uint64_t copy = 1; copy <= copies; ++copy) {
    const double out = std::max(now + first_page_, last_out_ + page_seconds_);
    last_out_ = out;
    const bool last = copy == copies;
    // The memory holds a page until its last copy is out.
    pages_.push_back(PendingPage{last ? taken_ : completed_end_, out,
                                 last ? std::exchange(bells_, {}) : std::vector<PrintedBell>{}});
  }
  completed_end_ = taken_;
}

void PagePace::advance(double now) {
  while (!pages_.empty() && pages_.front().out <= now) {
    PendingPage& page = pages_.front();
    freed_ = std::max(freed_, page.end);
    quiet_since_ = std::max(quiet_since_, page.out);
    for (PrintedBell& bell : page.bells) {
      bell.at = page.out;
      printed_bells_.push_back(bell);
    }
    pages_.pop_front();
  }
  if (pages_.empty() && !model_->page_marked() && !bells_.empty()) {
    for (PrintedBell& bell : bells_) printed_bells_.push_back(bell);
    bells_.clear();
  }
}

std::vector<PrintedBell> PagePace::print_bells_until(double now) {
  advance(now);
  return std::exchange(printed_bells_, {});
}

std::optional<double> PagePace::next_change() const {
  if (pages_.empty()) return std::nullopt;
  return pages_.front().out;
}

void PagePace::end_of_job(double now) {
  const std::uint64_t pages_before = model_->pages_done();
  model_->end_job();
  pages_printed(pages_before, now);
}

}  // namespace kveltar::emulator

// The laser printer's pace: it takes bytes into its memory as fast as they
// come and prints a page once its bytes are all in:
//
//   page k comes out at max(its last byte + first_page, page k-1 + 60/ppm)
//
// (ppm 0: no limit); each copy of a page (Esc & l # X) is a page of its own
// here. Its memory holds the bytes of the pages not yet out, a page's until
// its last copy is out; a page that fills the memory alone is printed as it
// stands. A bell sounds when the page it is on comes out (its last copy); on
// a page that holds no text yet, when the pages before it are out.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>

#include "emulator/head_pace.h"
#include "emulator/page_layout.h"

namespace kveltar::emulator {

class PagePace final : public Pace {
 public:
  PagePace(double ppm, double first_page, std::uint64_t buffer,
           PaperSize paper = PaperSize::LETTER);

  std::uint64_t room(double now) override;
  void take(std::string_view bytes, double now) override;
  std::vector<PrintedBell> print_bells_until(double now) override;
  std::optional<double> next_change() const override;
  bool idle() const override { return pages_.empty() && !model_->page_marked() && bells_.empty(); }
  // Prints the page held (it comes out first_page after now) and forgets
  // a command cut off.
  void end_of_job(double now) override;
  bool holds_unfinished_page() const override { return model_->page_marked(); }

 private:
  // A page whose bytes are all in, waiting to come out.
  struct PendingPage {
    std::uint64_t end;  // the index after its last byte
    double out;
    std::vector<PrintedBell> bells;  // their times set when it comes out
  };

  // The page in the printer is complete at this time, in this many copies:
  // they are scheduled, the bells on the page with the last.
  void page_complete(double now, std::uint64_t copies = 1);
  // Schedules the copies of the pages the model has printed since it had
  // printed pages_before.
  void pages_printed(std::uint64_t pages_before, double now);
  void advance(double now);

  double page_seconds_;
  double first_page_;
  std::uint64_t capacity_;
  std::unique_ptr<PrinterModel> model_;
  std::uint64_t taken_ = 0;
  std::uint64_t freed_ = 0;          // bytes of the pages out
  std::uint64_t completed_end_ = 0;  // the index after the last byte of the last page complete
  double last_out_ = -1e300;
  double idle_since_ = 0;
  double quiet_since_ = -1e300;  // the last byte taken or page out
  std::deque<PendingPage> pages_;
  std::vector<PrintedBell> bells_;          // on the page being received
  std::vector<PrintedBell> printed_bells_;  // sounded, not yet asked for
};

}  // namespace kveltar::emulator

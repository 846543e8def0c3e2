// The pace of each kind of printer: the dot-matrix head's time from its
// model, the laser printer's pages.
#include "emulator/pace_setup.h"

#include "emulator/page_pace.h"

namespace kveltar::emulator {
namespace {

// The time of each byte: what the printer model is busy with it.
class ModelTime final : public ByteTime {
 public:
  explicit ModelTime(const PrinterSetup& setup) : model_(PrinterModel::make(setup, nullptr)) {}
  double seconds_of(char byte) override {
    const double before = model_->busy_seconds();
    model_->feed(byte);
    return model_->busy_seconds() - before;
  }

 private:
  std::unique_ptr<PrinterModel> model_;
};

}  // namespace

std::unique_ptr<Pace> make_pace(const PaceSetup& setup) {
  switch (setup.printer.kind) {
    case PrinterKind::LASER:
      return std::make_unique<PagePace>(setup.ppm, setup.first_page, setup.buffer,
                                        setup.printer.paper);
    case PrinterKind::DOT_MATRIX:
      if (setup.printer.rate > 0) {
        return std::make_unique<HeadPace>(setup.printer.rate, setup.buffer,
                                          std::make_unique<ModelTime>(setup.printer));
      }
      break;
    case PrinterKind::LINE:
      break;
  }
  return std::make_unique<HeadPace>(setup.printer.rate, setup.buffer);
}

}  // namespace kveltar::emulator

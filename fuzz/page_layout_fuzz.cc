// Feeds arbitrary printer bytes to every printer model, whole and in two
// pieces: no scan may read past the bytes or span less than its Esc, every
// page must keep at most MOST_GLYPHS glyphs, each on its page, and the
// pieces must give the same pages as the whole.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "emulator/page_layout.h"
#include "emulator/printer_commands.h"

namespace {

using kveltar::tools::Page;

struct Checked final : kveltar::tools::PageSink {
  void page_done(Page page) override {
    if (page.glyphs.size() > kveltar::tools::MOST_GLYPHS) std::abort();
    for (const kveltar::tools::Glyph& glyph : page.glyphs) {
      if (glyph.x < 0 || glyph.x + glyph.width > page.width + 0.01 || glyph.top < 0 ||
          glyph.top >= page.height) {
        std::abort();
      }
    }
    pages.push_back(std::move(page));
  }
  std::vector<Page> pages;
};

void check_scans(std::string_view bytes) {
  for (const auto scan : {kveltar::tools::scan_escp, kveltar::tools::scan_pcl, kveltar::tools::scan_any}) {
    for (std::size_t at = bytes.find('\x1b'); at != std::string_view::npos; at = bytes.find('\x1b', at + 1)) {
      const kveltar::tools::CommandScan found = scan(bytes.substr(at));
      if (found.length < 1 || found.length > bytes.size() - at) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  check_scans(bytes);
  for (const auto kind : {kveltar::tools::PrinterKind::LINE, kveltar::tools::PrinterKind::DOT_MATRIX,
                          kveltar::tools::PrinterKind::LASER}) {
    for (const bool wide : {false, true}) {
      if (wide && kind != kveltar::tools::PrinterKind::DOT_MATRIX) continue;
      const kveltar::tools::PrinterSetup setup{kind, wide, 1000};
      Checked whole;
      Checked pieces;
      const auto one = kveltar::tools::PrinterModel::make(setup, &whole);
      one->feed(bytes);
      one->finish();
      const auto two = kveltar::tools::PrinterModel::make(setup, &pieces);
      two->feed(bytes.substr(0, size / 2));
      two->feed(bytes.substr(size / 2));
      two->finish();
      if (whole.pages != pieces.pages || one->busy_seconds() < 0) std::abort();
    }
  }
  return 0;
}

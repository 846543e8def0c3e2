// Feeds arbitrary printer bytes to a printer model (the input's first byte
// chooses which: line, dot-matrix, wide dot-matrix, laser), whole and in two
// pieces: no scan may read past the bytes or span less than its Esc, every
// page must keep at most MOST_GLYPHS glyphs, each on its page, and the
// pieces must give the same pages as the whole. Inputs of up to 1024 bytes
// (fuzz/page_layout_fuzz.options): room for several pages and every
// command's parameters.
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string_view>
#include <vector>

#include "emulator/page_layout.h"
#include "emulator/printer_commands.h"

namespace {

using kveltar::emulator::Page;

struct Checked final : kveltar::emulator::PageSink {
  void page_done(Page page) override {
    if (page.glyphs.size() > kveltar::emulator::MOST_GLYPHS) std::abort();
    for (const kveltar::emulator::Glyph& glyph : page.glyphs) {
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
  for (const auto scan :
       {kveltar::emulator::scan_escp, kveltar::emulator::scan_pcl, kveltar::emulator::scan_any}) {
    for (std::size_t at = bytes.find('\x1b'); at != std::string_view::npos;
         at = bytes.find('\x1b', at + 1)) {
      const kveltar::emulator::CommandScan found = scan(bytes.substr(at));
      if (found.length < 1 || found.length > bytes.size() - at) std::abort();
    }
  }
}

// The printer each input is fed to: its first byte chooses.
constexpr kveltar::emulator::PrinterSetup SETUPS[] = {
    {kveltar::emulator::PrinterKind::LINE, false, 1000},
    {kveltar::emulator::PrinterKind::DOT_MATRIX, false, 1000},
    {kveltar::emulator::PrinterKind::DOT_MATRIX, true, 1000},
    {kveltar::emulator::PrinterKind::LASER, false, 1000},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const kveltar::emulator::PrinterSetup& setup = SETUPS[data[0] % std::size(SETUPS)];
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  check_scans(bytes);
  Checked whole;
  Checked pieces;
  const auto one = kveltar::emulator::PrinterModel::make(setup, &whole);
  one->feed(bytes);
  one->finish();
  const auto two = kveltar::emulator::PrinterModel::make(setup, &pieces);
  two->feed(bytes.substr(0, bytes.size() / 2));
  two->feed(bytes.substr(bytes.size() / 2));
  two->finish();
  if (whole.pages != pieces.pages || one->busy_seconds() < 0) std::abort();
  return 0;
}

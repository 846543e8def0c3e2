// The pace of each kind of printer. A line printer prints every byte at its
// rate; a dot-matrix printer's head takes each byte's own time (its model's
// busy time: pitch, quality, feeds); a laser printer prints pages
// (emulator/page_pace.h).
#pragma once

#include <cstdint>
#include <memory>

#include "emulator/head_pace.h"
#include "emulator/printer_setup.h"

namespace kveltar::emulator {

// The laser printer's memory when none is given.
inline constexpr std::uint64_t LASER_MEMORY = 1 << 20;

struct PaceSetup {
  PrinterSetup printer;
  double ppm = 0;         // laser
  double first_page = 0;  // laser, seconds
  std::uint64_t buffer = 0;
};

std::unique_ptr<Pace> make_pace(const PaceSetup& setup);

}  // namespace kveltar::emulator

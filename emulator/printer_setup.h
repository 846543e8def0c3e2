// Which printer the emulator stands in for: its kind, its paper and its speed.
#pragma once

#include "emulator/paper_size.h"
#include "emulator/printer_kind.h"

namespace kveltar::emulator {

// Which printer is emulated, and its speed where the kind has one.
struct PrinterSetup {
  PrinterKind kind = PrinterKind::LINE;
  bool wide = false;  // dot-matrix: a carriage of 136 columns
  double rate = 0;    // line: bytes a second; dot-matrix: draft characters a second at 10 cpi
  PaperSize paper = PaperSize::LETTER;
  int pins = 9;     // dot-matrix: a 9-pin or a 24-pin head
  double feed = 0;  // dot-matrix: inches a second of paper feed; 0: the head's own
};

}  // namespace kveltar::emulator

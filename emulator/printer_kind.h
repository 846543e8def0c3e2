// The kinds of printer the emulator stands in for, and their names on the
// command line.
#pragma once

#include <optional>
#include <string_view>

namespace kveltar::emulator {

// line: a plain line printer (line_printer.h); dot-matrix: ESC/P on
// continuous paper (dot_matrix_printer.h); laser: PCL 5 on cut sheets
// (laser_printer.h).
enum class PrinterKind { LINE, DOT_MATRIX, LASER };

// The name of a kind on the command line ("line", "dot-matrix", "laser"),
// and the kind of a name.
std::string_view kind_name(PrinterKind kind);
std::optional<PrinterKind> kind_named(std::string_view name);

}  // namespace kveltar::emulator

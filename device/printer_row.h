// The row under a printer failure's message: which printer, and why.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kveltar::device {

// The longest row under a failure's message (it wraps on the screen).
inline constexpr std::size_t FAILURE_ROW_LIMIT = 240;
// The longest printer name a row shows, so that the reason after it fits.
inline constexpr std::size_t SHOWN_NAME_LIMIT = 120;

// The reason of a name that names no printer the program knows how to reach.
inline constexpr std::string_view NO_PRINTER_NAME_REASON = "the name is no device path or URI";

// A printer's name (a path, a URI, a server) as a row shows it: each byte
// outside printable ASCII a "?", and a name longer than SHOWN_NAME_LIMIT its
// start and its end with "..." between, so that both the scheme and host and
// the queue at its end stay readable.
std::string shown_name(std::string_view name);

// A row's text made safe to show, at most FAILURE_ROW_LIMIT bytes.
std::string row_text(std::string_view row);

// "NAME: REASON", the name as shown_name() shows it:
// printer_failure_row("/dev/lp0", "Permission denied") -> "/dev/lp0: Permission denied".
std::string printer_failure_row(std::string_view name, std::string_view reason);

}  // namespace kveltar::device

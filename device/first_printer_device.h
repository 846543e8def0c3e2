// The first printer ("LPT1") on Linux. The environment variable LPT1 names
// it: a character device path, tcp://HOST[:PORT] or socket://HOST[:PORT] for
// a network printer's raw socket (port 9100 by default), ipp://... or
// ipps://... for an IPP printer or a print server's queue, cups:NAME for a
// queue of the user's print server. Unset or empty, it is /dev/lp0, or
// /dev/usb/lp0 when /dev/lp0 does not exist.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "device/printer_device.h"

namespace kveltar::device {

inline constexpr char PRINTER_VARIABLE[] = "LPT1";
inline constexpr char PARALLEL_PRINTER_PATH[] = "/dev/lp0";
inline constexpr char USB_PRINTER_PATH[] = "/dev/usb/lp0";

// The printer's name from the value of LPT1 (null when unset; empty counts
// as unset) and whether /dev/lp0 exists.
std::string first_printer_name(const char* variable_value, bool parallel_printer_exists);

// The printer's name as its failure row shows it: LPT1's value, or the
// default path with why it was looked for: "/dev/usb/lp0 (LPT1 unset, no /dev/lp0)".
std::string first_printer_shown_name(const char* variable_value, bool parallel_printer_exists);

// The device for a printer name: a network printer for "tcp://..." and
// "socket://...", a printer behind the print system for "ipp://...",
// "ipps://..." and "cups:...", a printer that is refused at its opening for
// any other scheme ("usb://..."), else a character device, its failure row
// naming it `shown_name` (the name itself when empty). Nothing is opened yet.
std::unique_ptr<PrinterDevice> make_printer_device(std::string_view name,
                                                   std::string_view shown_name = {});

// The first printer as this system names it; reads LPT1 (once, here).
std::unique_ptr<PrinterDevice> make_first_printer_device();

}  // namespace kveltar::device

// The scheme a printer's name begins with ("tcp://", "cups:"), which
// chooses the kind of device.
#pragma once

#include <string_view>

namespace kveltar::device {

// True when the name begins with the scheme, in any case, as URIs' schemes
// are: has_scheme("TCP://printer", "tcp://") -> true.
bool has_scheme(std::string_view name, std::string_view scheme);

// True when the name begins with a URI's scheme and its colon ("usb://...",
// "lpd:"), a name no path of a device is.
bool has_any_scheme(std::string_view name);

}  // namespace kveltar::device

// The glyph a struck byte prints.
#include "emulator/page.h"

#include "base/cp437.h"

namespace kveltar::emulator {

std::string_view glyph_of(char struck) { return cp437_utf8(static_cast<std::uint8_t>(struck)); }

}  // namespace kveltar::emulator

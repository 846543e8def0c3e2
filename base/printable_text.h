// Text from outside the program (a file name, an argument) made safe to show
// on the screen or to write to a log.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kveltar {

// The first limit bytes of text, each byte outside printable ASCII shown as
// "?": printable_text("a\x1b[2Jb", 10) -> "a?[2Jb".
std::string printable_text(std::string_view text, std::size_t limit);

}  // namespace kveltar

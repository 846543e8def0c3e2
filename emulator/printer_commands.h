// The printer command sequences that a printer obeys instead of printing:
// how many bytes one escape sequence spans, in the command syntaxes that
// printers commonly understand.
//
//   Esc [ ... final            terminal-style control sequences (parameters
//                              0x20-0x3F, a final byte 0x40-0x7E)
//   Esc & l 1 O, Esc ( s 10 H  parameterised commands: a parameter
//                              character 0x21-0x2F, a group character
//                              0x60-0x7E, then values each closed by a
//                              character, lower case to go on and upper case
//                              to end; a value closed by W or w is the count
//                              of data bytes that follow
//   Esc E, Esc - 1, Esc $ n n  one command character and its fixed number of
//                              parameter bytes; bit images with their data,
//                              tab stop lists up to their NUL
//
// Example: "\x1b&l1O" and "\x1bE" are one command each; "\x1bK\x02\x00ab" is
// a bit image of two columns.
#pragma once

#include <cstddef>
#include <string_view>

namespace kveltar::tools {

// The length of the escape sequence at bytes[at] (which is Esc), counting
// the Esc; a sequence cut off by the end of the bytes spans the rest.
std::size_t command_length(std::string_view bytes, std::size_t at);

}  // namespace kveltar::tools

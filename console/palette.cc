// The palette: each attribute byte's colours in the terminal's own sequences.
#include "console/palette.h"

#include <string_view>
#include <vector>

#include "console/colors.h"

namespace kveltar {
namespace {

constexpr char CSI[] = "\x1b[";
constexpr char ALL_OFF[] = "\x1b[0m";

// The parameters of a plain SGR sequence ("97" of "\x1b[97m"), or empty
// when the sequence is anything else.
std::string_view sgr_parameters(std::string_view sequence) {
  if (!sequence.starts_with(CSI) || !sequence.ends_with('m')) return {};
  const std::string_view parameters = sequence.substr(2, sequence.size() - 3);
  if (parameters.empty()) return {};
  for (const char c : parameters) {
    if ((c < '0' || c > '9') && c != ';') return {};
  }
  return parameters;
}

// The terminal's sequences that an attribute byte needs, in order: bold,
// foreground, background, blink (none of them empty).
std::vector<std::string> pieces_of(std::uint8_t attribute,
                                   const platform::ColorCapabilities& terminal) {
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  const int base_ansi = ANSI_OF_PC[foreground % 8];
  std::vector<std::string> pieces;
  if (terminal.colors >= 16) {
    pieces.push_back(terminal.foreground[foreground < 8 ? base_ansi : base_ansi + 8]);
  } else {
    if (foreground >= 8) pieces.push_back(terminal.bold);
    if (terminal.colors >= 8) pieces.push_back(terminal.foreground[base_ansi]);
  }
  if (terminal.colors >= 8) pieces.push_back(terminal.background[ANSI_OF_PC[background]]);
  if (attribute & 0x80) pieces.push_back(terminal.blink);
  std::erase_if(pieces, [](const std::string& piece) { return piece.empty(); });
  return pieces;
}

// Plain SGR pieces joined behind an SGR 0 in one sequence; otherwise the
// terminal's every-attribute-off and then each piece as it is.
std::string joined(const std::vector<std::string>& pieces, const std::string& all_off) {
  std::string sgr = "\x1b[0";
  for (const std::string& piece : pieces) {
    const std::string_view parameters = sgr_parameters(piece);
    if (parameters.empty()) {
      std::string bytes = all_off.empty() ? ALL_OFF : all_off;
      for (const std::string& each : pieces) bytes += each;
      return bytes;
    }
    sgr += ";";
    sgr += parameters;
  }
  return sgr + "m";
}

}  // namespace

Palette::Palette(const platform::ColorCapabilities& terminal) {
  for (int attribute = 0; attribute < 256; ++attribute) {
    sequences_[attribute] = joined(pieces_of(attribute, terminal), terminal.reset);
  }
}

const Palette& ansi_palette() {
  static const Palette palette(platform::ansi_color_capabilities());
  return palette;
}

}  // namespace kveltar

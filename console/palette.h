// The palette: the bytes that give a terminal the colours of each attribute
// byte, made once from what the terminal says it has.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/terminal_description.h"

namespace kveltar {

class Palette {
 public:
  // With 16 colours each PC colour is its own; with 8 a bright foreground is
  // bold and its base colour; with none only bold and blink are left.
  explicit Palette(const platform::ColorCapabilities& terminal);

  // Every attribute off, then the attribute's colours and blink. Where all
  // of these are plain SGR sequences they go out as one:
  // "\x1b[0;97;44m" for 0x1F with 16 colours, "\x1b[0;1;37;44m" with 8.
  const std::string& sgr(std::uint8_t attribute) const { return sequences_[attribute]; }

 private:
  std::array<std::string, 256> sequences_;
};

// The palette of the built-in 16-colour forms (a terminal without a terminfo entry).
const Palette& ansi_palette();

}  // namespace kveltar

// The special feature: a printer command sequence typed as raw keys.
#pragma once

#include <string>

namespace kveltar {

class Console;
class TextStore;
struct TitleBar;

struct FeatureSetting {
  std::string sequence;      // raw bytes in key order, possibly empty
  std::string display_text;  // "[ 27 ][ 69 ]", or "[None]"
  std::string description;   // as typed, or "None"
};

// Runs the capture screen and, when a sequence was entered, asks for its description.
FeatureSetting capture_feature_setting(Console& console, const TitleBar& title_bar,
                                       TextStore& store);

}  // namespace kveltar

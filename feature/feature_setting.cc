// The special-feature capture: raw keys to a sequence, its display text and description.
#include "feature/feature_setting.h"

#include <cstdint>
#include <string_view>

#include "base/number_format.h"
#include "base/text_store.h"
#include "console/colors.h"
#include "console/console.h"
#include "console/key_event.h"
#include "console/key_table.h"
#include "console/title_bar.h"

namespace kveltar {
namespace {

constexpr CodeLocation SEQUENCE_GROWS{SEGMENT_FEATURE, 0x0001};
constexpr CodeLocation DISPLAY_TEXT_GROWS{SEGMENT_FEATURE, 0x0002};
constexpr CodeLocation DESCRIPTION_HELD{SEGMENT_FEATURE, 0x0003};
constexpr CodeLocation NO_FEATURE_HELD{SEGMENT_FEATURE, 0x0004};

constexpr std::string_view CAPTURE_SCREEN_LINES[] = {
    "",
    "Enter the printer's special feature command sequence characters",
    "by pressing the keystrokes you wish to transmit to the printer.",
    "These command sequence characters can be found in the printer manual.",
    "",
    "NOTES: Press [End] key when done.",
    "       Press [Home] key to re-start.",
    "       Press [Ins] key for ASCII 0.",
    "",
};

constexpr std::string_view DESCRIPTION_PROMPT = "Enter Description of Special Feature: ";

// Draws the capture screen and starts the sequence and display text afresh;
// the cursor is left on row 10, column 1, in 15 on 1.
void draw_capture_screen(Console& console, const TitleBar& title_bar, FeatureSetting& setting,
                         TextStore& store) {
  console.clear_screen();
  show_title_bar(console, title_bar, 1);
  for (const std::string_view line : CAPTURE_SCREEN_LINES) console.write_line(line);
  store.clear(setting.sequence);
  store.clear(setting.display_text);
  console.set_colors(BRIGHT_WHITE, BLUE);
}

// Takes one byte into the sequence. The echo is three items, so that it
// may break between rows at its pieces: code 27 shows as "[", " 27 ", "]".
void capture_byte(Console& console, std::uint8_t code, FeatureSetting& setting, TextStore& store) {
  const std::string number = integer_text(static_cast<std::int16_t>(code));
  console.write_text("[");
  console.write_text(number + " ");
  console.write_text("]");
  store.append(setting.sequence, std::string(1, static_cast<char>(code)), SEQUENCE_GROWS);
  store.append(setting.display_text, "[" + number + " ]", DISPLAY_TEXT_GROWS);
}

// Takes keys into the sequence until End (true) or Home (false). Every key
// that gives one byte is taken as it is, Enter and Esc included, and so is
// every byte of a sequence that is no key the table knows; Ins gives a NUL;
// every other two-byte key is ignored.
bool capture_keys(Console& console, FeatureSetting& setting, TextStore& store) {
  for (;;) {
    const KeyEvent typed = console.read_key_or_sequence();
    const std::string& key = typed.key;
    if (typed.kind == KeyEvent::Kind::UNKNOWN_SEQUENCE) {
      for (const char byte : key)
        capture_byte(console, static_cast<std::uint8_t>(byte), setting, store);
      continue;
    }
    if (key.size() == 1) {
      capture_byte(console, static_cast<std::uint8_t>(key[0]), setting, store);
      continue;
    }
    switch (key[1]) {
      case SCAN_INSERT:
        capture_byte(console, 0, setting, store);
        break;
      case SCAN_END:
        return true;
      case SCAN_HOME:
        return false;
      default:
        break;
    }
  }
}

// Asks for the feature's description on the row below the echo, again on
// the next row for as long as the answer is empty.
std::string ask_description(Console& console) {
  console.write_line();
  std::string answer;
  while (answer.empty()) {
    console.set_colors(YELLOW, BLUE);
    console.write_text(DESCRIPTION_PROMPT);
    console.set_colors(BRIGHT_WHITE, BLUE);
    answer = console.read_line();
  }
  return answer;
}

}  // namespace

FeatureSetting capture_feature_setting(Console& console, const TitleBar& title_bar,
                                       TextStore& store) {
  FeatureSetting setting;
  do {
    draw_capture_screen(console, title_bar, setting, store);
  } while (!capture_keys(console, setting, store));
  if (setting.sequence.empty()) {
    store.append(setting.display_text, "[None]", NO_FEATURE_HELD);
    store.append(setting.description, "None", NO_FEATURE_HELD);
  } else {
    store.hold(setting.description, ask_description(console), DESCRIPTION_HELD);
  }
  console.write_line();
  return setting;
}

}  // namespace kveltar

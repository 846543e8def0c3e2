// The title bar: the title text, spaces and today's date on row 25.
#include "console/title_bar.h"

#include <cstdio>

#include "console/colors.h"
#include "console/console.h"

namespace kveltar {

// Builds the title row from fixed text and a date, then shows it and leaves the cursor and colours
// ready for what follows.
std::string date_text(platform::CalendarDate date) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", date.month % 100, date.day % 100,
                date.year % 10000);
  return text;
}

TitleBar make_title_bar(platform::CalendarDate date) {
  std::string text = TITLE_TEXT;
  // Pads or cuts the title to 70, so the ten-character date always starts in column 71.
  text.resize(70, ' ');
  text += date_text(date);
  return {text};
}

void show_title_bar(Console& console, const TitleBar& title_bar, int next_row) {
  console.move_cursor(25, 1);
  console.set_colors(BRIGHT_WHITE, RED);
  console.write_text(title_bar.text);
  console.move_cursor(next_row, 1);
  console.set_colors(YELLOW, BLUE);
}

}  // namespace kveltar

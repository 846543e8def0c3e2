// The title bar on row 25 and the date it carries.
#pragma once

#include <string>

#include "platform/clock.h"

namespace kveltar {

class Console;

inline constexpr char TITLE_TEXT[] = "Trelvantine: Tessary Printers Speed Test";

// 80 characters: the title text, spaces to 70, the date.
struct TitleBar {
  std::string text;
};

// "03-07-2026" for the 7th of March 2026.
std::string date_text(platform::CalendarDate date);

// The title bar for the given date.
TitleBar make_title_bar(platform::CalendarDate date);

// The title bar on row 25 in 15 on 4, then the cursor to next_row, column 1, colours 14 on 1.
void show_title_bar(Console& console, const TitleBar& title_bar, int next_row);

}  // namespace kveltar

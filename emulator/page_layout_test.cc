// How printed bytes land on pages: the head's movements, what is not
// printed, and where pages end.
#include "emulator/page_layout.h"

#include <gtest/gtest.h>

#include <string>

namespace kveltar::tools {
namespace {

// The text of the first lines of a page, up to its last line with anything on it.
std::vector<std::string> texts(const Page& page) {
  std::vector<std::string> lines;
  for (const PrintedLine& line : page.lines) lines.push_back(line.text());
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

TEST(PageLayout, HeadMovementsOnOnePage) {
  struct Case {
    std::string printed;
    std::vector<std::string> lines;
    const char* what;
  };
  const Case cases[] = {
      {"one\r\ntwo\r\n", {"one", "two"}, "carriage return and line feed"},
      {"ab\ncd", {"ab", "  cd"}, "a line feed alone keeps the column"},
      {"abc\rX", {"Xbc"}, "a carriage return alone goes back over the line"},
      {"a\tb\tc", {"a       b       c"}, "tab stops every 8 columns"},
      {"12345678\tx", {"12345678        x"}, "a tab at a stop goes to the next one"},
      {"ring\a\r\n", {"ring"}, "the bell is not printed"},
      {"x\x1b" "Ey\x1b[1mz", {"xyz"}, "printer commands are not printed"},
      {std::string("a\x00\x0e\x7f" "b", 5), {"ab"}, "other control codes are not printed"},
      {"caf\x82 \xab\xdb", {"café ½█"}, "bytes 128-255 are code page 437 characters"},
  };
  for (const Case& c : cases) {
    const std::vector<Page> pages = lay_out_pages(c.printed);
    ASSERT_EQ(pages.size(), 1u) << c.what;
    EXPECT_EQ(texts(pages[0]), c.lines) << c.what;
  }
}

TEST(PageLayout, BackspaceStrikesTheColumnAgain) {
  const std::vector<Page> pages = lay_out_pages("a_\b\bb=\r  !");
  ASSERT_EQ(pages.size(), 1u);
  const PrintedLine& line = pages[0].lines[0];
  EXPECT_EQ(line.columns, (std::vector<std::string>{"ab", "_=", "!"}));
}

TEST(PageLayout, LineRunsTo132ColumnsThenWraps) {
  const std::vector<Page> pages = lay_out_pages(std::string(132, 'w') + "xy");
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(texts(pages[0]), (std::vector<std::string>{std::string(132, 'w'), "xy"}));
}

TEST(PageLayout, PageEnds) {
  struct Case {
    std::string printed;
    std::size_t pages;
    const char* what;
  };
  std::string sixty_six_lines;
  for (int i = 0; i < PAGE_LINES; ++i) sixty_six_lines += "line\r\n";
  const Case cases[] = {
      {"", 0, "nothing printed"},
      {"\a\x1b" "E", 0, "nothing printed but a bell and a command"},
      {"a\fb", 2, "a form feed"},
      {"a\f", 1, "a form feed at the end leaves no page behind it"},
      {"a\f\f", 2, "a form feed on an empty page ejects it blank"},
      {"\r\n", 1, "a line fed"},
      {sixty_six_lines, 1, "66 lines fill a page"},
      {sixty_six_lines + "more", 2, "the 67th line starts the next page"},
      {sixty_six_lines + "\f", 2, "a form feed after a full page ejects a blank one"},
  };
  for (const Case& c : cases) EXPECT_EQ(lay_out_pages(c.printed).size(), c.pages) << c.what;
}

TEST(PageLayout, NewPageStartsAtItsTopLine) {
  const std::vector<Page> pages = lay_out_pages("a\r\nb\r\n\fc");
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(texts(pages[1]), std::vector<std::string>{"c"});
}

}  // namespace
}  // namespace kveltar::tools

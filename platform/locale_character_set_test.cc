// Tests of the locale's character set: the set a name gives, UTF-8's spellings, the message.
#include "platform/locale_character_set.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

namespace kveltar::platform {
namespace {

TEST(LocaleCharacterSet, TheSetInALocaleName) {
  const struct {
    const char* name;
    const char* character_set;
  } cases[] = {
      {"en_US.UTF-8", "UTF-8"},
      {"de_DE.ISO-8859-15@euro", "ISO-8859-15"},
      {"C.utf8", "utf8"},
      {"de_DE", ""},
      {"C", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(character_set_in_name(c.name), c.character_set) << c.name;
}

TEST(LocaleCharacterSet, Utf8InAnySpelling) {
  for (const char* name : {"UTF-8", "utf-8", "utf8", "UTF8", "utf_8"}) EXPECT_TRUE(is_utf8(name));
  for (const char* name : {"ANSI_X3.4-1968", "ISO-8859-1", "UTF-16", "", "utf-8x"})
    EXPECT_FALSE(is_utf8(name)) << name;
}

TEST(LocaleCharacterSet, MessageNamesTheSetInPrintableAscii) {
  EXPECT_EQ(utf8_needed("UTF-8"), "");
  EXPECT_EQ(utf8_needed("ANSI_X3.4-1968"),
            "needs a UTF-8 locale, not ANSI_X3.4-1968: try LANG=C.UTF-8");
  EXPECT_EQ(utf8_needed("\x1b]0;owned\a\xc3\xa9 x"),
            "needs a UTF-8 locale, not ?]0;owned????x: try LANG=C.UTF-8");
  EXPECT_EQ(utf8_needed(""), "needs a UTF-8 locale, not unknown: try LANG=C.UTF-8");
  // The longest name shown keeps the line within one 80-column row.
  const std::string longest = utf8_needed(std::string(200, 'A'));
  EXPECT_EQ(longest, "needs a UTF-8 locale, not " + std::string(26, 'A') + ": try LANG=C.UTF-8");
  EXPECT_LE(("kveltar: " + longest).size(), 79u);
}

// The environment's locale is read, the program's own is left as it was.
TEST(LocaleCharacterSet, ReadsTheEnvironmentsLocaleAndKeepsItsOwn) {
  const struct {
    const char* lc_all;
    const char* lang;
    const char* character_set;
  } cases[] = {
      {"", "C", "ANSI_X3.4-1968"},
      {"", "C.UTF-8", "UTF-8"},
      {"C", "C.UTF-8", "ANSI_X3.4-1968"},
      // A locale the system does not have: its name says the set.
      {"", "xx_YY.UTF-8", "UTF-8"},
      {"", "xx_YY.KOI8-R", "KOI8-R"},
  };
  const char* saved_lang = std::getenv("LANG");
  const std::string lang = saved_lang == nullptr ? "" : saved_lang;
  for (const auto& c : cases) {
    setenv("LC_ALL", c.lc_all, 1);
    setenv("LANG", c.lang, 1);
    EXPECT_EQ(locale_character_set(), c.character_set) << c.lc_all << " " << c.lang;
    EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C");
  }
  unsetenv("LC_ALL");
  setenv("LANG", lang.c_str(), 1);
}

}  // namespace
}  // namespace kveltar::platform

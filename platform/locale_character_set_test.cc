// Tests of the locale's character set: the variables' order, the set a name
// gives, UTF-8's spellings, the message, the refusal.
#include "platform/locale_character_set.h"

#include <gtest/gtest.h>

#include <clocale>

#include "testing/scoped_variable.h"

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
            "needs a UTF-8 locale, not ?]0;owned??? x: try LANG=C.UTF-8");
  EXPECT_EQ(utf8_needed(""), "needs a UTF-8 locale, not unknown: try LANG=C.UTF-8");
  // The longest name shown keeps the line within one 80-column row.
  const std::string longest = utf8_needed(std::string(200, 'A'));
  EXPECT_EQ(longest, "needs a UTF-8 locale, not " + std::string(26, 'A') + ": try LANG=C.UTF-8");
  EXPECT_LE(("kveltar: " + longest).size(), 79u);
}

// The locale for characters: LC_ALL wins, then LC_CTYPE, then LANG; an
// empty value counts as unset; none at all is the C locale.
TEST(LocaleCharacterSet, TheVariablesInTheirOrder) {
  const struct {
    LocaleVariables variables;
    const char* name;
  } cases[] = {
      {{"xx_XX.UTF-8", nullptr, "C"}, "xx_XX.UTF-8"},
      {{"C", "C.UTF-8", "C.UTF-8"}, "C"},
      {{nullptr, "de_DE.UTF-8", "C"}, "de_DE.UTF-8"},
      {{"", "de_DE.UTF-8", "C"}, "de_DE.UTF-8"},
      {{nullptr, nullptr, "C.UTF-8"}, "C.UTF-8"},
      {{"", "", "C.UTF-8"}, "C.UTF-8"},
      {{"", "", ""}, "C"},
      {{nullptr, nullptr, nullptr}, "C"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(character_locale_name(c.variables), c.name)
        << (c.variables.lc_all ? c.variables.lc_all : "(unset)") << " "
        << (c.variables.lc_ctype ? c.variables.lc_ctype : "(unset)") << " "
        << (c.variables.lang ? c.variables.lang : "(unset)");
  }
}

// The system's set for a locale it has, the name's for one it has not; the
// program's own locale is left as it was.
TEST(LocaleCharacterSet, TheSetOfALocaleAndTheProgramsOwnKept) {
  const struct {
    const char* name;
    const char* character_set;
  } cases[] = {
      {"C", "ANSI_X3.4-1968"},
      {"POSIX", "ANSI_X3.4-1968"},
      {"C.UTF-8", "UTF-8"},
      // A locale the system does not have: its name says the set.
      {"xx_YY.UTF-8", "UTF-8"},
      {"xx_YY.KOI8-R", "KOI8-R"},
      {"xx_YY", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(character_set_of_locale(c.name), c.character_set) << c.name;
    EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C");
  }
}

// The screen is refused in any locale whose set is not UTF-8, and drawn in
// every one whose set is, whichever variable names it.
TEST(LocaleCharacterSet, RefusalFollowsTheLocaleTheVariablesName) {
  const struct {
    LocaleVariables variables;
    bool refused;
  } cases[] = {
      {{"xx_XX.UTF-8", nullptr, "C"}, false}, {{"", "C.UTF-8", "C"}, false},
      {{nullptr, nullptr, "C.UTF-8"}, false}, {{"C", nullptr, "C.UTF-8"}, true},
      {{nullptr, "POSIX", "C.UTF-8"}, true},  {{nullptr, nullptr, "xx_YY.KOI8-R"}, true},
      {{nullptr, nullptr, nullptr}, true},
  };
  for (const auto& c : cases) {
    const std::string refusal = locale_refusal(c.variables);
    EXPECT_EQ(!refusal.empty(), c.refused) << character_locale_name(c.variables) << ": " << refusal;
  }
  EXPECT_EQ(locale_refusal({"C", nullptr, nullptr}), utf8_needed("ANSI_X3.4-1968"));
}

// The variables are those of the environment (set for the test's scope
// only, and given back after it).
TEST(LocaleCharacterSet, VariablesOfTheEnvironment) {
  const auto shown = [](const char* value) { return std::string(value ? value : "(unset)"); };
  const LocaleVariables before = locale_variables_in_environment();
  const std::string kept = shown(before.lc_all) + shown(before.lc_ctype) + shown(before.lang);
  {
    ScopedVariable lc_all("LC_ALL", "xx_XX.UTF-8");
    ScopedVariable lc_ctype("LC_CTYPE", nullptr);
    ScopedVariable lang("LANG", "C");
    const LocaleVariables variables = locale_variables_in_environment();
    EXPECT_STREQ(variables.lc_all, "xx_XX.UTF-8");
    EXPECT_EQ(variables.lc_ctype, nullptr);
    EXPECT_STREQ(variables.lang, "C");
  }
  const LocaleVariables after = locale_variables_in_environment();
  EXPECT_EQ(shown(after.lc_all) + shown(after.lc_ctype) + shown(after.lang), kept);
}

}  // namespace
}  // namespace kveltar::platform

// Tests of the number formats: number and integer texts, report fields, templates.
#include "base/number_format.h"

#include <gtest/gtest.h>

namespace kveltar {
namespace {

constexpr FormatField RATE_FIELD{4, true, 2};    // "####.##"
constexpr FormatField COUNT_FIELD{4, false, 0};  // "####"

struct FieldCase {
  float value;
  const char* rate;   // in "####.##"
  const char* count;  // in "####"
};

// Checks both field texts of every case.
void expect_fields(const FieldCase* begin, const FieldCase* end) {
  for (const FieldCase* c = begin; c != end; ++c) {
    EXPECT_EQ(format_field(c->value, RATE_FIELD), c->rate) << c->value;
    EXPECT_EQ(format_field(c->value, COUNT_FIELD), c->count) << c->value;
  }
}

TEST(FormatField, ExampleTable) {
  const FieldCase cases[] = {
      {0.0f, "   0.00", "   0"},
      {0.5f, "   0.50", "   1"},
      {0.125f, "   0.13", "   0"},
      {0.004f, "   0.00", "   0"},
      {5.5f, "   5.50", "   6"},
      {-5.5f, "  -5.50", "  -6"},
      {-0.001f, "  -0.00", "  -0"},
      {123.456f, " 123.46", " 123"},
      {1234.5f, "1234.50", "1235"},
      {9999.99f, "9999.99", "%10000"},
      {9999.995f, "%10000.00", "%10000"},
      {12345.678f, "%12345.68", "%12346"},
      {-86249.5f, "%-86249.50", "%-86250"},
      {123456789.0f, "% 123.46E+06", "% 123E+06"},
  };
  expect_fields(std::begin(cases), std::end(cases));
}

TEST(FormatField, RoundingUsesTheStoredDigits) {
  const FieldCase cases[] = {
      {9999.994f, "9999.99", "%10000"}, {0.005f, "   0.00", "   0"},  // stored as 0.00499999989...
      {0.0051f, "   0.01", "   0"},     {2.675f, "   2.67", "   3"},  // stored as 2.67499995...
      {0.0004f, "   0.00", "   0"},  // below half of the last place
      {-0.0004f, "  -0.00", "  -0"},    {0.095f, "   0.09", "   0"},  // stored as 0.0949999988...
      {99.995f, " 100.00", " 100"},                                   // stored as 99.9950027...
      {999.995f, " 999.99", "1000"},                                  // stored as 999.994995...
      {0.05f, "   0.05", "   0"},       {-0.5f, "  -0.50", "  -1"},
  };
  expect_fields(std::begin(cases), std::end(cases));
}

TEST(FormatField, OverflowMarksAndExponentForm) {
  const FieldCase cases[] = {
      {10000.0f, "%10000.00", "%10000"},
      {-999.0f, "-999.00", "-999"},
      {-1000.0f, "%-1000.00", "%-1000"},
      {99999992.0f, "%99999992.00", "%99999992"},   // four positions over
      {100000000.0f, "% 100.00E+06", "% 100E+06"},  // five over
      {-9999999.0f, "%-9999999.00", "%-9999999"},
      {-10000000.0f, "%-100.00E+05", "%-100E+05"},
      {-123456789.0f, "%-123.46E+06", "%-123E+06"},
      {3.4028235e38f, "% 340.28E+36", "% 340E+36"},
  };
  expect_fields(std::begin(cases), std::end(cases));
}

TEST(FormatField, OtherFieldShapes) {
  EXPECT_EQ(format_field(0.5f, {1, true, 2}), "0.50");
  EXPECT_EQ(format_field(-0.5f, {1, true, 2}), "-.50");  // no room for the "0"
  EXPECT_EQ(format_field(7.25f, {2, true, 1}), " 7.3");
  EXPECT_EQ(format_field(0.001953125f, {1, true, 6}), "0.001953");
  EXPECT_EQ(format_field(12.0f, {1, false, 0}), "%12");
  EXPECT_EQ(format_field(123456.0f, {1, false, 0}), "% 1E+05");  // no integer digit: one is added
  EXPECT_EQ(format_field(123456.0f, {1, true, 2}), "% .12E+06");
}

TEST(NumberText, PlainTexts) {
  const struct {
    float value;
    const char* text;
  } cases[] = {
      {0.0f, " 0"},
      {-0.0f, " 0"},
      {1.0f, " 1"},
      {10.0f, " 10"},
      {-5.5f, "-5.5"},
      {1234500.0f, " 1234500"},
      {123.456f, " 123.456"},
      {0.5f, " .5"},
      {0.0001234f, " .0001234"},
      {12345678.0f, " 1.234568E+07"},
      {1234567.0f, " 1234567"},
      {10000000.0f, " 1E+07"},
      {0.0000001f, " .0000001"},
      {0.00000001f, " 1E-08"},
      {-0.00000001f, "-1E-08"},
      {0.1f, " .1"},
      {0.01f, " .01"},            // 0.00999999977648...: seven nines carry
      {1e11f, " 1E+11"},          // 99999997952
      {999999.94f, " 999999.9"},  // 999999.9375
      {123456789.0f, " 1.234568E+08"},
      {3.4028235e38f, " 3.402823E+38"},
      {1.4e-45f, " 1.401298E-45"},
  };
  for (const auto& c : cases) EXPECT_EQ(number_text(c.value), c.text) << c.value;
}

TEST(NumberText, CopyNumbers) {
  for (int copy = 1; copy <= 10; ++copy) {
    EXPECT_EQ(number_text(static_cast<float>(copy)), " " + std::to_string(copy));
  }
}

TEST(IntegerText, SignPlaceAndDigits) {
  EXPECT_EQ(integer_text(27), " 27");
  EXPECT_EQ(integer_text(0), " 0");
  EXPECT_EQ(integer_text(-3), "-3");
  EXPECT_EQ(integer_text(255), " 255");
  EXPECT_EQ(integer_text(32767), " 32767");
  EXPECT_EQ(integer_text(-32768), "-32768");
}

TEST(ApplyFormat, FillsFieldsInOrder) {
  const struct {
    const char* format_template;
    std::initializer_list<float> values;
    const char* text;
  } cases[] = {
      {"     Characters per second: ####.## for #### characters.",
       {199.34f, 30000.0f},
       "     Characters per second:  199.34 for %30000 characters."},
      {"     Elapsed time:          ####.## seconds.",
       {150.5f},
       "     Elapsed time:           150.50 seconds."},
      {"     Pages per minute:      ####.## for #### pages of text.",
       {0.0f, 0.0f},
       "     Pages per minute:         0.00 for    0 pages of text."},
      // A "." not followed by "#" is literal, before or after a field.
      {"Count: ####. Done.", {5.0f}, "Count:    5. Done."},
      {"a.b ## .##", {7.0f, 0.5f}, "a.b  7 . 1"},
      {"##.#", {3.25f}, " 3.3"},
      {"####.##", {-86249.5f}, "%-86249.50"},
  };
  for (const auto& c : cases) EXPECT_EQ(apply_format(c.format_template, c.values), c.text);
}

}  // namespace
}  // namespace kveltar

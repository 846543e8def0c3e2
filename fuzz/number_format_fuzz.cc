// Feeds arbitrary finite float bit patterns to format_field and number_text:
// the texts must keep to the widths and shapes the rules allow, and the
// digits must read back within half a unit of the last place they round to.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/number_format.h"

namespace {

using kveltar::FormatField;

// Stops the run with the failing input's texts.
void fail(const char* what, float value, const std::string& text) {
  std::fprintf(stderr, "%s: value %.9g text \"%s\"\n", what, static_cast<double>(value),
               text.c_str());
  std::abort();
}

// True when text[from, to) is all decimal digits.
bool all_digits(const std::string& text, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

// The value a number text stands for ("%", spaces dropped).
long double read_back(const std::string& text) {
  std::string number;
  for (char c : text) {
    if (c != '%' && c != ' ') number += c;
  }
  return std::strtold(number.c_str(), nullptr);
}

// Fails unless read lies within half of unit (plus the 16-digit pre-rounding
// of the stored digits and the parse error) of value.
void expect_near(float value, long double read, long double unit, const std::string& text) {
  const long double exact = value;
  const long double slack = std::fabs(exact) * 1e-15L + std::fabs(read) * 1e-18L;
  if (std::fabs(read - exact) > unit / 2 * (1 + 1e-12L) + slack) fail("read back", value, text);
  if (read != 0 && (read < 0) != (value < 0)) fail("sign", value, text);
}

// A field text that fits: I + point + D characters, spaces, sign, digits.
void check_fitting(float value, FormatField field, const std::string& text) {
  const std::size_t width = static_cast<std::size_t>(field.integer_positions +
                                                     (field.point ? 1 : 0) + field.decimal_places);
  if (text.size() != width) fail("fitting width", value, text);
  std::size_t i = text.find_first_not_of(' ');
  if (i == std::string::npos) fail("blank field", value, text);
  if ((text[i] == '-') != (value < 0)) fail("fitting sign", value, text);
  if (text[i] == '-') ++i;
  const std::size_t integer_end = static_cast<std::size_t>(field.integer_positions);
  if (!all_digits(text, i, integer_end)) fail("integer digits", value, text);
  if (field.point && (text[integer_end] != '.' || !all_digits(text, integer_end + 1, width))) {
    fail("decimal places", value, text);
  }
  expect_near(value, read_back(text), std::pow(10.0L, -field.decimal_places), text);
}

// The widest "%" text of a field: up to 4 positions over plus the "%", or
// "%", sign place, J = I - 1 digits (at least 1 when there are no decimal
// places), the point and decimals, and "E+XX".
std::size_t widest_overflow(FormatField field) {
  const int decimals = (field.point ? 1 : 0) + field.decimal_places;
  int shown_integers = field.integer_positions - 1;
  if (shown_integers + field.decimal_places <= 0) shown_integers = 1;
  const int positional = field.integer_positions + decimals + 5;
  const int exponent = 2 + shown_integers + decimals + 4;
  return static_cast<std::size_t>(positional > exponent ? positional : exponent);
}

// A "%" text: no wider than widest_overflow; positional with all its digits
// (more than the field holds), or the exponent form.
void check_overflowing(float value, FormatField field, const std::string& text) {
  if (text.size() > widest_overflow(field)) fail("overflow width", value, text);
  const std::size_t e = text.find('E');
  if (e == std::string::npos) {
    const std::size_t sign = value < 0 ? 1 : 0;
    const std::size_t point = field.point ? text.find('.') : text.size();
    if (point == std::string::npos ||
        point - 1 <= static_cast<std::size_t>(field.integer_positions)) {
      fail("needless %", value, text);
    }
    if ((text[1] == '-') != (value < 0) || !all_digits(text, 1 + sign, point)) {
      fail("overflow digits", value, text);
    }
    expect_near(value, read_back(text), std::pow(10.0L, -field.decimal_places), text);
    return;
  }
  if (text[1] != (value < 0 ? '-' : ' ') || text.size() - e != 4)
    fail("exponent shape", value, text);
  const int exponent = std::atoi(text.c_str() + e + 1);
  expect_near(value, read_back(text), std::pow(10.0L, exponent - field.decimal_places), text);
}

// Checks one field text of value.
void check_field(float value, FormatField field) {
  const std::string text = kveltar::format_field(value, field);
  if (!text.empty() && text[0] == '%') {
    check_overflowing(value, field, text);
  } else {
    check_fitting(value, field, text);
  }
}

// The place of the first significant digit of a non-zero value: p with
// 10^p <= |value| < 10^(p+1), log10's estimate corrected on the exact value.
int leading_place(float value) {
  const long double magnitude = std::fabs(static_cast<long double>(value));
  int place = static_cast<int>(std::floor(std::log10(magnitude)));
  while (std::pow(10.0L, place) > magnitude) --place;
  while (std::pow(10.0L, place + 1) <= magnitude) ++place;
  return place;
}

// Checks the plain number text of value: sign place, at most 7 significant
// digits, within half a unit of the seventh.
void check_number_text(float value) {
  const std::string text = kveltar::number_text(value);
  if (text.size() < 2 || text.size() > 13) fail("plain width", value, text);
  if (text[0] != (value < 0 ? '-' : ' ')) fail("plain sign", value, text);
  int significant = 0;
  bool leading = true;
  for (std::size_t i = 1; i < text.size() && text[i] != 'E'; ++i) {
    if (text[i] == '.') continue;
    if (text[i] < '0' || text[i] > '9') fail("plain character", value, text);
    if (text[i] != '0') leading = false;
    if (!leading) ++significant;
  }
  const long double read = read_back(text);
  if (read == 0) {
    if (value != 0 || text != " 0") fail("plain zero", value, text);
    return;
  }
  // Trailing zeros of positional integers ("1234500") are not significant.
  if (text.find_first_of(".E") == std::string::npos) {
    significant -= static_cast<int>(text.size() - 1 - text.find_last_not_of('0'));
  }
  if (significant > 7) fail("plain digits", value, text);
  expect_near(value, read, std::pow(10.0L, leading_place(value) - 6), text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  float value;
  std::memcpy(&value, data, sizeof value);
  if (!std::isfinite(value)) return 0;
  check_field(value, {4, true, 2});
  check_field(value, {4, false, 0});
  check_number_text(value);
  if (size >= 6) {
    // One more field shape: 1 to 8 integer positions, 0 to 7 decimal places.
    const int decimals = data[5] % 8;
    check_field(value, {1 + data[4] % 8, decimals > 0, decimals});
  }
  return 0;
}

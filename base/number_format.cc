// Number texts and report fields rendered from the decimal form.
#include "base/number_format.h"

#include <algorithm>
#include <cstdlib>

#include "base/decimal_form.h"

namespace kveltar {
namespace {

// Significant digits of the plain number text.
constexpr int PLAIN_DIGITS = 7;
// Largest power of ten shown in positional notation by the plain number text.
constexpr int PLAIN_POSITIONAL_LIMIT = 7;
// Positions a value may overflow its field by before it goes to exponent form.
constexpr int MAX_OVERFLOW_POSITIONS = 4;

// digits[from, from + count), filled up with "0" where the string is shorter.
std::string digits_padded(const std::string& digits, int from, int count) {
  std::string text;
  for (int i = from; i < from + count; ++i) {
    text += i < static_cast<int>(digits.size()) ? digits[static_cast<std::size_t>(i)] : '0';
  }
  return text;
}

// "E+06": the exponent with its sign and at least two digits.
std::string exponent_text(int exponent) {
  const std::string digits = std::to_string(std::abs(exponent));
  return std::string("E") + (exponent < 0 ? '-' : '+') + (digits.size() < 2 ? "0" : "") + digits;
}

// The D decimal places of a value already rounded to them: 0.05 -> "05".
std::string decimal_places(const DecimalForm& shown, int places) {
  if (shown.digits.empty()) return std::string(static_cast<std::size_t>(places), '0');
  const int leading_zeros = std::max(0, -shown.point);
  std::string text(static_cast<std::size_t>(leading_zeros), '0');
  const auto integer_digits = static_cast<std::size_t>(std::max(0, shown.point));
  if (integer_digits < shown.digits.size()) text += shown.digits.substr(integer_digits);
  text.resize(static_cast<std::size_t>(places), '0');
  return text;
}

// A value too wide for its field by more than four positions, after the "%":
// 123456789 in "####.##" -> " 123.46E+06".
std::string exponent_field(const DecimalForm& form, FormatField field) {
  int shown_integers = std::max(field.integer_positions - 1, 0);
  int significant = shown_integers + field.decimal_places;
  if (significant <= 0) {
    ++significant;
    ++shown_integers;
  }
  const DecimalForm shown = rounded(form, significant);
  std::string text(1, form.negative ? '-' : ' ');
  text += digits_padded(shown.digits, 0, shown_integers);
  if (field.point) {
    text += '.';
    text += digits_padded(shown.digits, shown_integers, field.decimal_places);
  }
  return text + exponent_text(shown.point - shown_integers);
}

// The plain text of a non-zero value rounded to 7 digits, without its sign place.
std::string plain_digits(const DecimalForm& shown) {
  const std::string& digits = shown.digits;
  const int count = static_cast<int>(digits.size());
  const int point = shown.point;
  if (std::abs(point - count) > PLAIN_POSITIONAL_LIMIT || point > PLAIN_POSITIONAL_LIMIT) {
    std::string text = digits.substr(0, 1);
    if (count > 1) text += "." + digits.substr(1);
    return text + exponent_text(point - 1);
  }
  if (point >= count) return digits + std::string(static_cast<std::size_t>(point - count), '0');
  if (point > 0) {
    return digits.substr(0, static_cast<std::size_t>(point)) + "." +
           digits.substr(static_cast<std::size_t>(point));
  }
  return "." + std::string(static_cast<std::size_t>(-point), '0') + digits;
}

}  // namespace

std::string format_field(float value, FormatField field) {
  const DecimalForm form = decimal_form(value);
  // Rounding to fewer than 0 digits gives zero: the value is below half the
  // last place shown.
  const DecimalForm shown = rounded(form, form.point + field.decimal_places);
  const int integer_digits = shown.digits.empty() ? 0 : std::max(shown.point, 0);
  const int need = integer_digits + (form.negative ? 1 : 0);
  const int excess = need - field.integer_positions;
  if (excess > MAX_OVERFLOW_POSITIONS) return "%" + exponent_field(form, field);

  std::string text;
  const bool lone_zero = integer_digits == 0 && excess < 0;
  if (excess > 0) {
    text = "%";
  } else {
    text.assign(static_cast<std::size_t>(-excess - (lone_zero ? 1 : 0)), ' ');
  }
  if (form.negative) text += '-';
  text += lone_zero ? "0" : digits_padded(shown.digits, 0, integer_digits);
  if (field.point) text += "." + decimal_places(shown, field.decimal_places);
  return text;
}

std::string number_text(float value) {
  const DecimalForm shown = rounded(decimal_form(value), PLAIN_DIGITS);
  const std::string sign(1, shown.negative ? '-' : ' ');
  return sign + (shown.digits.empty() ? "0" : plain_digits(shown));
}

std::string integer_text(std::int16_t value) {
  const int number = value;
  return (number < 0 ? "-" : " ") + std::to_string(std::abs(number));
}

std::string apply_format(std::string_view format_template, std::initializer_list<float> values) {
  std::string text;
  auto value = values.begin();
  std::size_t i = 0;
  while (i < format_template.size()) {
    if (format_template[i] != '#' || value == values.end()) {
      text += format_template[i++];
      continue;
    }
    // A field: a run of "#", then optionally "." and a second run of "#".
    FormatField field{0, false, 0};
    for (; i < format_template.size() && format_template[i] == '#'; ++i) {
      ++field.integer_positions;
    }
    if (i + 1 < format_template.size() && format_template[i] == '.' &&
        format_template[i + 1] == '#') {
      field.point = true;
      for (++i; i < format_template.size() && format_template[i] == '#'; ++i) {
        ++field.decimal_places;
      }
    }
    text += format_field(*value++, field);
  }
  return text;
}

}  // namespace kveltar

// The decimal form (sign, digits, point position) of a stored single-precision value.
#include "base/decimal_form.h"

#include <charconv>
#include <cmath>
#include <iterator>
#include <string_view>
#include <utility>

namespace kveltar {
namespace {

// Significant digits kept from the exact expansion of the stored value.
constexpr int STORED_DIGITS = 16;

// Digits after the first in the scientific text of the exact expansion. A
// float has at most 112 significant decimal digits (a subnormal m x 2^-149
// is m x 5^149 / 10^149), so 120 leaves nothing out.
constexpr int EXACT_PRECISION = 120;

// Drops the trailing zeros of a digit string.
void trim_trailing_zeros(std::string& digits) {
  const auto last = digits.find_last_not_of('0');
  digits.erase(last == std::string::npos ? 0 : last + 1);
}

// The exact decimal expansion of a non-zero magnitude, trailing zeros removed.
DecimalForm exact_form(double magnitude) {
  // "d.ddd...e+XX": the float converted to double is exact, and to_chars with
  // an explicit precision prints the exact value when that many digits suffice.
  char text[EXACT_PRECISION + 8];  // "d." + digits + "e-XX"
  const char* end = std::to_chars(std::begin(text), std::end(text), magnitude,
                                  std::chars_format::scientific, EXACT_PRECISION)
                        .ptr;
  const std::string_view scientific(text, static_cast<std::size_t>(end - text));
  const auto e = scientific.find('e');
  DecimalForm form;
  form.digits.push_back(scientific[0]);
  form.digits.append(scientific.substr(2, e - 2));
  int exponent = 0;
  std::from_chars(scientific.data() + e + 1 + (scientific[e + 1] == '+'), end, exponent);
  form.point = exponent + 1;
  trim_trailing_zeros(form.digits);
  return form;
}

}  // namespace

DecimalForm decimal_form(float value) {
  if (value == 0) return {};
  DecimalForm form = exact_form(std::fabs(static_cast<double>(value)));
  form.negative = value < 0;
  return rounded(std::move(form), STORED_DIGITS);
}

DecimalForm rounded(DecimalForm form, int k) {
  std::string& digits = form.digits;
  if (k >= static_cast<int>(digits.size())) return form;
  // Fewer than 0 digits: the value is below 10^point, under half of the
  // rounding place 10^(point - k), so it rounds to zero.
  const bool round_up = k >= 0 && digits[static_cast<std::size_t>(k)] >= '5';
  digits.resize(static_cast<std::size_t>(k < 0 ? 0 : k));
  if (round_up) {
    auto i = digits.size();
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i == 0) {
      digits = "1";
      ++form.point;
    } else {
      ++digits[i - 1];
    }
  }
  trim_trailing_zeros(digits);
  if (digits.empty()) form.point = 0;
  return form;
}

}  // namespace kveltar

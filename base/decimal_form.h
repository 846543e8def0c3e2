// The decimal form of a stored single-precision value, from which every
// number text of the program is made, and rounding it to K digits.
#pragma once

#include <string>

namespace kveltar {

// |v| = 0.digits x 10^point. digits start with a non-zero digit and carry no
// trailing zeros; zero has no digits (and point 0).
struct DecimalForm {
  std::string digits;
  int point = 0;
  bool negative = false;

  bool operator==(const DecimalForm&) const = default;
};

// The digits of the stored value exactly, rounded half away from zero to 16
// significant digits: 123.456f -> {"1234560012817383", 3, false}.
DecimalForm decimal_form(float value);

// form rounded half away from zero to k significant digits (k >= 0); a carry
// through all digits grows point: {"9995", 4} to 3 digits -> {"1", 5}.
DecimalForm rounded(DecimalForm form, int k);

}  // namespace kveltar

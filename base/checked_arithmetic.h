// Single-precision arithmetic that ends the program instead of producing an
// infinite or not-a-number value: x/0 -> "Division by zero", 0/0 or a
// result beyond the single-precision range -> "Overflow". The operands are
// single-precision values or exact products of two, so every product and
// quotient formed in double stays far inside the double range.
#pragma once

#include "base/fatal_error.h"

namespace kveltar {

// a * b formed in double and rounded once to single precision.
float checked_multiply(double a, double b, CodeLocation where);
// a / b formed in double and rounded once to single precision.
float checked_divide(double a, double b, CodeLocation where);
// a - b formed in double and rounded once to single precision.
float checked_subtract(double a, double b, CodeLocation where);

}  // namespace kveltar

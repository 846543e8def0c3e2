// Single-precision arithmetic that ends the program on division by zero or overflow.
#include "base/checked_arithmetic.h"

#include <cmath>

#include "base/program_end.h"

namespace kveltar {
namespace {

// The smallest magnitude that rounds beyond the largest single-precision
// value: halfway between FLT_MAX (0x1.fffffep127) and 2^128. A tie rounds to
// the even neighbour 2^128, so the halfway point itself overflows.
constexpr double SINGLE_OVERFLOW_THRESHOLD = 0x1.ffffffp127;

// result rounded once to single precision; "Overflow" when it lies beyond
// the single-precision range, checked before the conversion.
float to_single(double result, CodeLocation where) {
  if (std::fabs(result) >= SINGLE_OVERFLOW_THRESHOLD) {
    raise_fatal_error(ErrorCode::OVERFLOW, where);
  }
  return static_cast<float>(result);
}

}  // namespace

float checked_multiply(double a, double b, CodeLocation where) { return to_single(a * b, where); }

float checked_divide(double a, double b, CodeLocation where) {
  // Checked before dividing, so that no infinity or NaN is ever formed.
  if (b == 0) raise_fatal_error(a == 0 ? ErrorCode::OVERFLOW : ErrorCode::DIVISION_BY_ZERO, where);
  return to_single(a / b, where);
}

float checked_subtract(double a, double b, CodeLocation where) { return to_single(a - b, where); }

}  // namespace kveltar

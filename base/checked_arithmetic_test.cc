// Tests of the checked single-precision arithmetic: exact results, rounding, the fatal cases.
#include "base/checked_arithmetic.h"
#include "testing/throwing_program_end.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <functional>

namespace kveltar {
namespace {

constexpr CodeLocation HERE{SEGMENT_REPORT, 0x00F0};

// The fatal error that operation ends the program with.
ErrorCode failure_of(const std::function<void()>& operation) {
  const auto ended = program_end_of(operation);
  EXPECT_TRUE(ended.has_value());
  if (!ended) return ErrorCode{};
  EXPECT_EQ(ended->kind, ProgramEnded::Kind::FATAL);
  EXPECT_EQ(ended->where.segment, HERE.segment);
  EXPECT_EQ(ended->where.offset, HERE.offset);
  return ended->code;
}

TEST(CheckedArithmetic, ResultsRoundedOnceToSingle) {
  EXPECT_EQ(checked_multiply(3000.0f, 10.0f, HERE), 30000.0f);
  EXPECT_EQ(checked_divide(150.5f, 60.0f, HERE), 2.5083334f);
  EXPECT_EQ(checked_divide(3000.0f, 150.5f, HERE), 19.933556f);
  EXPECT_EQ(checked_subtract(100.25f, 250.75f, HERE), -150.5f);
  // 16777217 is not a single-precision value: the product rounds to even.
  EXPECT_EQ(checked_multiply(16777217.0, 1.0, HERE), 16777216.0f);
  // A quotient of an unrounded product: (16777217 x 3) / 3 is 16777217
  // exactly, which then rounds to even.
  EXPECT_EQ(checked_divide(16777217.0 * 3.0, 3.0f, HERE), 16777216.0f);
}

TEST(CheckedArithmetic, DivisionByZero) {
  EXPECT_EQ(failure_of([] { checked_divide(3000.0f, 0.0f, HERE); }), ErrorCode::DIVISION_BY_ZERO);
  EXPECT_EQ(failure_of([] { checked_divide(-1.0f, 0.0f, HERE); }), ErrorCode::DIVISION_BY_ZERO);
  EXPECT_EQ(failure_of([] { checked_divide(1.0f, -0.0f, HERE); }), ErrorCode::DIVISION_BY_ZERO);
  EXPECT_EQ(failure_of([] { checked_divide(0.0f, 0.0f, HERE); }), ErrorCode::OVERFLOW);
  EXPECT_EQ(failure_of([] { checked_divide(-0.0f, 0.0f, HERE); }), ErrorCode::OVERFLOW);
}

TEST(CheckedArithmetic, BeyondTheSingleRangeOverflows) {
  EXPECT_EQ(failure_of([] { checked_multiply(FLT_MAX, 2.0f, HERE); }), ErrorCode::OVERFLOW);
  EXPECT_EQ(failure_of([] { checked_multiply(-FLT_MAX, 2.0f, HERE); }), ErrorCode::OVERFLOW);
  EXPECT_EQ(failure_of([] { checked_divide(FLT_MAX, 0.5f, HERE); }), ErrorCode::OVERFLOW);
  EXPECT_EQ(failure_of([] { checked_divide(1.0f, FLT_TRUE_MIN, HERE); }), ErrorCode::OVERFLOW);
  EXPECT_EQ(failure_of([] { checked_subtract(-FLT_MAX, FLT_MAX, HERE); }), ErrorCode::OVERFLOW);
  // Halfway between FLT_MAX and 2^128 rounds to 2^128 (to even).
  EXPECT_EQ(failure_of([] { checked_multiply(0x1.ffffffp127, 1.0, HERE); }), ErrorCode::OVERFLOW);
}

TEST(CheckedArithmetic, RoundingDownToTheLargestValueIsNoOverflow) {
  EXPECT_EQ(checked_multiply(FLT_MAX, 1.0f, HERE), FLT_MAX);
  EXPECT_EQ(checked_multiply(0x1.fffffefffffffp127, 1.0, HERE), FLT_MAX);
  EXPECT_EQ(checked_subtract(-FLT_MAX, 1.0f, HERE), -FLT_MAX);
}

TEST(CheckedArithmetic, UnderflowIsNoError) {
  EXPECT_EQ(checked_divide(FLT_TRUE_MIN, 4.0f, HERE), 0.0f);
  EXPECT_EQ(checked_multiply(FLT_MIN, 0.5f, HERE), FLT_MIN / 2);
  EXPECT_EQ(checked_subtract(1.0f, 1.0f, HERE), 0.0f);
}

}  // namespace
}  // namespace kveltar

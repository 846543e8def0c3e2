// Tests of the fatal errors: each code's message and location, and the one way out.
#include "base/fatal_error.h"

#include <gtest/gtest.h>

#include "base/program_end.h"
#include "testing/throwing_program_end.h"

namespace kveltar {
namespace {

TEST(FatalError, MessagesByNumber) {
  const struct {
    int code;
    const char* message;
  } cases[] = {
      {5, "Illegal function call"},
      {6, "Overflow"},
      {9, "Test data file has more than 256 lines"},
      {11, "Division by zero"},
      {14, "Out of string space"},
      {24, "Device timeout"},
      {25, "Device fault"},
      {27, "Out of paper"},
      {53, "File not found"},
      {57, "Device I/O error"},
      {68, "Device unavailable"},
      {70, "Permission denied"},
      {71, "Disk not ready"},
      {72, "Disk-media error"},
      {75, "Path/File access error"},
      {76, "Path not found"},
      {1, "Unprintable error"},
      {255, "Unprintable error"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_message(c.code), c.message) << c.code;
}

TEST(FatalError, RowHasModuleNameAndLocation) {
  EXPECT_EQ(fatal_error_row(ErrorCode::DIVISION_BY_ZERO, {0x5000, 0x002A}),
            "Division by zero in module KVELTAR  at address 5000:002A");
}

TEST(FatalError, ThrowingEndReportsTheFailure) {
  const auto ended = program_end_of([] {
    raise_fatal_error(ErrorCode::FILE_NOT_FOUND, {0x2000, 1});
  });
  ASSERT_TRUE(ended.has_value());
  EXPECT_EQ(ended->kind, ProgramEnded::Kind::FATAL);
  EXPECT_EQ(ended->code, ErrorCode::FILE_NOT_FOUND);
  EXPECT_EQ(ended->where.offset, 1);
  EXPECT_EQ(program_end_of([] { raise_break(); })->kind, ProgramEnded::Kind::BREAK);
  EXPECT_FALSE(program_end_of([] {}).has_value());
}

}  // namespace
}  // namespace kveltar

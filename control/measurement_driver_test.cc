// Tests of the test driver: whole dialogues against fakes.
#include "control/measurement_driver.h"

#include <gtest/gtest.h>

namespace kveltar {
namespace {

TEST(LaserAnswer, FirstCharacterWithBitsFiveAndSevenCleared) {
  const struct {
    std::string typed;
    std::string stored;
  } cases[] = {
      {"y", "Y"},    {"Y", "Y"},    {"yes", "Y"},  {"Yellow", "Y"}, {"n", "N"},    {"No", "N"},
      {"nope", "N"}, {"\xD9", "Y"}, {"\xF9", "Y"}, {"\xCE", "N"},   {"\xEE", "N"}, {"x", ""},
      {"1", ""},     {"", ""},      {" y", ""},    {"\x19", ""},  // Ctrl-Y: the bit rule gives code
                                                                  // 25, not "Y"
  };
  for (const auto& c : cases) EXPECT_EQ(laser_answer_of(c.typed), c.stored) << c.typed;
}

}  // namespace
}  // namespace kveltar

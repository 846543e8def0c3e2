// Tests of the text store: costs, the full store, "Out of string space".
#include "base/text_store.h"
#include "testing/throwing_program_end.h"

#include <gtest/gtest.h>

namespace kveltar {
namespace {

constexpr CodeLocation HERE{SEGMENT_DATAFILE, 0x00F0};

TEST(TextStore, CostIsLengthRoundedUpToEvenPlusTwo) {
  const struct {
    std::size_t length;
    std::size_t cost;
  } cases[] = {{0, 0}, {1, 4}, {2, 4}, {3, 6}, {79, 82}, {80, 82}, {255, 258}};
  for (const auto& c : cases) EXPECT_EQ(TextStore::cost(c.length), c.cost) << c.length;
}

TEST(TextStore, FillsToTheLastByteAndNotOneMore) {
  TextStore store;
  store.charge(TEXT_STORE_BYTES - 8, HERE);  // 58226 bytes cost 58228
  EXPECT_EQ(store.free(), 6u);
  store.charge(3, HERE);  // costs 6: exactly the rest
  EXPECT_EQ(store.free(), 0u);
  EXPECT_EQ(store.used(), TEXT_STORE_BYTES);
  store.charge(0, HERE);  // an empty text costs nothing, even in a full store

  const auto ended = program_end_of([&] { store.charge(1, HERE); });
  ASSERT_TRUE(ended.has_value());
  EXPECT_EQ(ended->code, ErrorCode::OUT_OF_STRING_SPACE);
  EXPECT_EQ(ended->where.offset, HERE.offset);
  EXPECT_EQ(error_message(static_cast<int>(ended->code)), "Out of string space");
}

TEST(TextStore, HeldTextsChargeTheirChangesAndGiveRoomBack) {
  TextStore store;
  std::string first;
  std::string second;
  store.hold(first, std::string(10, 'a'), HERE);
  store.hold(second, "12345", HERE);
  EXPECT_EQ(store.used(), 12u + 8u);
  store.append(second, "6", HERE);  // same cost
  EXPECT_EQ(second, "123456");
  EXPECT_EQ(store.used(), 20u);
  store.hold(second, "", HERE);
  EXPECT_EQ(store.used(), 12u);
  store.clear(first);
  EXPECT_EQ(first, "");
  EXPECT_EQ(store.used(), 0u);

  // Growing a text into the last free bytes works; one byte further does not,
  // and leaves the text as it was.
  std::string big;
  store.hold(big, std::string(TEXT_STORE_BYTES - 3, 'x'), HERE);
  EXPECT_EQ(store.free(), 0u);
  store.append(big, "y", HERE);
  EXPECT_EQ(store.free(), 0u);
  EXPECT_TRUE(program_end_of([&] { store.append(big, "zz", HERE); }).has_value());
  EXPECT_EQ(big.size(), TEXT_STORE_BYTES - 2);
}

}  // namespace
}  // namespace kveltar

#include "base/text_store.h"
#include "testing/throwing_program_end.h"

#include <gtest/gtest.h>

namespace kveltar {
namespace {

constexpr CodeLocation HERE{SEGMENT_TESTDATA, 0x00F0};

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

TEST(TextStore, ReleaseAndRechargeGiveRoomBack) {
  TextStore store;
  store.charge(10, HERE);
  store.charge(5, HERE);
  EXPECT_EQ(store.used(), 12u + 8u);
  store.recharge(5, 6, HERE);  // same cost
  EXPECT_EQ(store.used(), 20u);
  store.recharge(6, 0, HERE);
  EXPECT_EQ(store.used(), 12u);
  store.release(10);
  EXPECT_EQ(store.used(), 0u);

  // Growing a text into the last free bytes works; one byte further does not.
  store.charge(TEXT_STORE_BYTES - 2, HERE);
  EXPECT_EQ(store.free(), 0u);
  store.recharge(TEXT_STORE_BYTES - 2, TEXT_STORE_BYTES - 3, HERE);
  EXPECT_EQ(store.free(), 0u);
  EXPECT_TRUE(program_end_of([&] {
    store.recharge(TEXT_STORE_BYTES - 3, TEXT_STORE_BYTES - 1, HERE);
  }).has_value());
}

}  // namespace
}  // namespace kveltar

// Tests of the count of time without progress, look by look.
#include "device/no_progress_watch.h"

#include <gtest/gtest.h>

namespace kveltar::device {
namespace {

using namespace std::chrono_literals;

TEST(NoProgressWatch, CountsLooksNoLongerThanTheyWereAsked) {
  NoProgressWatch watch(30s);
  for (int look = 0; look < 18; ++look)
    watch.looked(Seconds(look * 1.5), Seconds(look * 1.5 + 1.5), 1.5s);
  EXPECT_FALSE(watch.expired());
  EXPECT_EQ(watch.left(), 3000ms);
  watch.looked(27s, 62s, 1.5s);  // stopped by job control for 35 s inside the look
  EXPECT_FALSE(watch.expired()) << "the stop counts as the look it was asked to be";
  watch.looked(62s, 63.5s, 1.5s);
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(watch.left(), 0ms);
}

TEST(NoProgressWatch, ProgressOrAnInterruptionStartsTheCountAgain) {
  NoProgressWatch watch(30s);
  watch.looked(0s, 29s, 29s);
  watch.restart();
  watch.looked(29s, 58s, 29s);
  EXPECT_FALSE(watch.expired());
  watch.looked(58s, 59s, 1.5s);
  EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace kveltar::device

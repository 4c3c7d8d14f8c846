/*
 * Checks that SeededRandom gives a fixed sequence for a seed, that Below and Unit keep to their
 * ranges, and that RealRandom hands out one shared source.
 */
#include "base/random.h"

#include <gtest/gtest.h>

#include <set>

namespace vantel {
namespace {

TEST(RandomTest, SeededSequenceIsFixed) {
  // std::mt19937_64 is fully specified: its 10000th output for the default seed is fixed.
  SeededRandom standard(5489);
  std::uint64_t v = 0;
  for (int i = 0; i < 10000; ++i) v = standard.Next();
  EXPECT_EQ(v, 9981545732273789042ull);

  SeededRandom a(42), b(42), c(43);
  bool differs = false;
  for (int i = 0; i < 100; ++i) {
    std::uint64_t x = a.Next();
    EXPECT_EQ(x, b.Next());
    // Two seeds may agree on a single draw, so one difference in a hundred is enough.
    differs |= x != c.Next();
  }
  EXPECT_TRUE(differs);
}

TEST(RandomTest, RangesStayInside) {
  SeededRandom r(7);
  std::set<std::uint64_t> seen;
  for (int i = 0; i < 1000; ++i) {
    std::uint64_t v = r.Below(6);
    ASSERT_LT(v, 6u);
    seen.insert(v);
    double u = r.Unit();
    ASSERT_GE(u, 0.0);
    ASSERT_LT(u, 1.0);
  }
  // All six values came up, so the range is neither cut short nor shifted.
  EXPECT_EQ(seen.size(), 6u);
  // An empty range yields 0 instead of dividing by zero.
  EXPECT_EQ(r.Below(0), 0u);
  EXPECT_EQ(r.Below(1), 0u);
}

TEST(RandomTest, RealSourceIsShared) {
  EXPECT_EQ(RealRandom().get(), RealRandom().get());
  (void)RealRandom()->Next();
}

}  // namespace
}  // namespace vantel

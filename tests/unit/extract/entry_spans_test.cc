// The claimed stretches of the archive: a stretch is granted exactly when it
// overlaps none granted before, whatever the order of the claims, across the
// merges of the latest claims into the sorted ones.
#include "extract/entry_spans.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

namespace extract {
namespace {

class SpansTest : public ::testing::Test {
 protected:
  void TearDown() override { internal::ForgetSpans(); }
};

TEST_F(SpansTest, Edges) {
  EXPECT_TRUE(ClaimSpan(100, 200));
  EXPECT_FALSE(ClaimSpan(100, 200));  // the same again
  EXPECT_FALSE(ClaimSpan(150, 160));  // inside
  EXPECT_FALSE(ClaimSpan(50, 101));   // the first byte
  EXPECT_FALSE(ClaimSpan(199, 300));  // the last byte
  EXPECT_FALSE(ClaimSpan(0, 1000));   // around
  EXPECT_TRUE(ClaimSpan(200, 300));   // touching is no overlap
  EXPECT_TRUE(ClaimSpan(40, 100));
  // An end past a 32-bit file counts up to its end.
  EXPECT_TRUE(ClaimSpan(0xFFFFFF00u, uint64_t{1} << 40));
  EXPECT_FALSE(ClaimSpan(0xFFFFFFF0u, 0xFFFFFFFFu));
}

// Entries in file order, back to back or with a data descriptor between
// them, keep one record however many there are; the gap they span is still
// no place for another claim, while a gap of a whole header keeps the
// claims apart.
TEST_F(SpansTest, ClaimsInFileOrderShareOneRecord) {
  uint32_t end = 1000;
  for (uint32_t i = 0; i < 5000; ++i) {
    const uint32_t begin = end + (i % 3 == 0 ? 0 : i % 3 == 1 ? 12 : 16);
    end = begin + kShortestClaim + i % 200;
    ASSERT_TRUE(ClaimSpan(begin, end)) << i;
  }
  EXPECT_EQ(internal::RecordCount(), 1u);
  EXPECT_FALSE(ClaimSpan(1000 + kShortestClaim, 1000 + 2 * kShortestClaim));
  EXPECT_FALSE(ClaimSpan(end - 1, end + kShortestClaim));
  EXPECT_TRUE(ClaimSpan(end + kShortestClaim, end + 2 * kShortestClaim));
  EXPECT_EQ(internal::RecordCount(), 2u);
  EXPECT_TRUE(ClaimSpan(0, kShortestClaim));
  EXPECT_EQ(internal::RecordCount(), 3u);
}

// Against every earlier grant, in file order, in reverse, and shuffled.
TEST_F(SpansTest, GrantedExactlyWhenNoGrantOverlaps) {
  std::mt19937 rng(7);
  for (int order = 0; order < 3; ++order) {
    internal::ForgetSpans();
    std::vector<std::pair<uint32_t, uint64_t>> claims;
    for (uint32_t i = 0; i < 3000; ++i) {
      const uint32_t begin = i * 100 + rng() % 150;
      claims.push_back({begin, begin + 30 + rng() % 120});
    }
    if (order == 1) std::reverse(claims.begin(), claims.end());
    if (order == 2) std::shuffle(claims.begin(), claims.end(), rng);
    std::vector<std::pair<uint32_t, uint64_t>> granted;
    for (const auto& claim : claims) {
      bool free = true;
      for (const auto& g : granted) {
        free &= !(claim.first < g.second && g.first < claim.second);
      }
      ASSERT_EQ(ClaimSpan(claim.first, claim.second), free)
          << "order " << order << " claim " << claim.first << "-"
          << claim.second;
      if (free) granted.push_back(claim);
    }
    EXPECT_GT(granted.size(), 1000u);
    EXPECT_LT(granted.size(), claims.size());
  }
}

}  // namespace
}  // namespace extract

#include "compress/code_lengths.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace compress {
namespace {

uint64_t KraftSum(const std::vector<uint8_t>& lengths) {
  uint64_t sum = 0;
  for (uint8_t l : lengths) sum += 1ull << (16 - l);
  return sum;
}

TEST(CodeLengthsTest, AlwaysCompleteAndWithinTheLimit) {
  std::mt19937 random(7);
  struct Case {
    int count;
    int limit;
    int spread;  // weights from 0 to 2^spread, skewed
  } cases[] = {{64, 6, 0},    {64, 16, 20},  {64, 8, 30}, {256, 8, 4},
               {256, 16, 24}, {256, 12, 30}, {2, 1, 10}};
  for (const Case& c : cases) {
    for (int round = 0; round < 20; ++round) {
      std::vector<uint64_t> weights(c.count);
      for (uint64_t& w : weights)
        w = c.spread ? (random() % 3 == 0 ? 0 : 1ull << (random() % c.spread))
                     : 0;
      std::vector<uint8_t> lengths(c.count);
      LimitedCodeLengths(weights.data(), c.count, c.limit, lengths.data());
      EXPECT_EQ(KraftSum(lengths), 1ull << 16)
          << c.count << " symbols, limit " << c.limit;
      for (uint8_t l : lengths) {
        EXPECT_GE(l, 1);
        EXPECT_LE(l, c.limit);
      }
      // The quick lengths cut long codes and repair the code space.
      QuickCodeLengths(weights.data(), c.count, lengths.data());
      EXPECT_EQ(KraftSum(lengths), 1ull << 16);
      for (uint8_t l : lengths) EXPECT_TRUE(l >= 1 && l <= 16);
      // ChooseTree may move lengths between symbols for shorter runs, but the
      // code stays complete and the bits it reports are the real ones.
      uint64_t bits = ChooseTree(weights.data(), c.count, lengths.data());
      EXPECT_EQ(KraftSum(lengths), 1ull << 16);
      uint64_t real = 8 * DescriptionSize(lengths.data(), c.count);
      for (int s = 0; s < c.count; ++s) real += weights[s] * lengths[s];
      EXPECT_EQ(bits, real);
    }
  }
}

TEST(CodeLengthsTest, OptimalForAKnownDistribution) {
  const uint64_t weights[] = {1, 1, 2, 4, 8};
  uint8_t lengths[5];
  LimitedCodeLengths(weights, 5, 16, lengths);
  EXPECT_EQ(std::vector<uint8_t>(lengths, lengths + 5),
            (std::vector<uint8_t>{4, 4, 3, 2, 1}));
  // With a limit of 3 the longest codes are pulled up.
  LimitedCodeLengths(weights, 5, 3, lengths);
  EXPECT_EQ(KraftSum(std::vector<uint8_t>(lengths, lengths + 5)), 1ull << 16);
  for (uint8_t l : lengths) EXPECT_LE(l, 3);
}

TEST(CodeLengthsTest, CodesInTheDecodersOrder) {
  // Lengths 2, 1, 3, 3: sent as 01, 1, 001, 000; bit-reversed for writing.
  const uint8_t lengths[] = {2, 1, 3, 3};
  uint16_t codes[4];
  AssignCodes(4, lengths, codes);
  EXPECT_EQ(codes[0], 0x0002);
  EXPECT_EQ(codes[1], 0x0001);
  EXPECT_EQ(codes[2], 0x0004);
  EXPECT_EQ(codes[3], 0x0000);
}

TEST(CodeLengthsTest, DescriptionRunsOfAtMostSixteen) {
  std::vector<uint8_t> six(64, 6);
  EXPECT_EQ(DescribeTree(six.data(), 64),
            (std::vector<uint8_t>{3, 0xF5, 0xF5, 0xF5, 0xF5}));
  std::vector<uint8_t> mixed = {1, 2, 3, 3};
  EXPECT_EQ(DescribeTree(mixed.data(), 4),
            (std::vector<uint8_t>{2, 0x00, 0x01, 0x12}));
  EXPECT_EQ(DescriptionSize(mixed.data(), 4), 4u);
}

}  // namespace
}  // namespace compress

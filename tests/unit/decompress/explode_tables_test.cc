// Tree descriptions, code assignment, and the decode tables held to a plain
// search over the codes on every 16-bit pattern.
#include "decompress/explode_tables.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "stream_encoders.h"
#include "test_support.h"

namespace decompress_test {
namespace {

using decompress::TreeStatus;

struct TreeCase {
  const char* name;
  uint32_t symbols;
  Bytes data;  // count byte, description bytes, whatever follows
  TreeStatus status;
  size_t bytes_taken;  // from the input, whatever the status
};

Bytes Repeat(uint8_t byte, size_t count) { return Bytes(count, byte); }
Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(ReadTree, DescriptionsAtTheirLimits) {
  const std::vector<TreeCase> cases = {
      {"count byte 63 with 64 bytes of one length each", 64,
       Cat({63}, Repeat(0x05, 64)), TreeStatus::kGood, 65},
      {"count byte 64 is refused before any further byte", 64,
       Cat({64}, Repeat(0x05, 65)), TreeStatus::kBad, 1},
      {"four bytes of 16 six-bit lengths; a fifth is taken and ignored", 64,
       Cat({4}, Repeat(0xF5, 5)), TreeStatus::kGood, 6},
      {"lengths that would come to 65",
       64,
       {4, 0xF5, 0xF5, 0xF5, 0xE5, 0x15},
       TreeStatus::kBad,
       6},
      {"bytes used up at 63 lengths", 64, Cat({3}, {0xF5, 0xF5, 0xF5, 0xE5}),
       TreeStatus::kBad, 5},
      {"the data ends inside the description",
       64,
       {3, 0xF5, 0xF5},
       TreeStatus::kBad,
       3},
      {"no data at all", 64, {}, TreeStatus::kBad, 0},
      {"256 literal lengths of 1 bit: an overfilled tree passes", 256,
       Cat({255}, Repeat(0x00, 256)), TreeStatus::kGood, 257},
      {"every literal count byte passes the first test", 256,
       Cat({255}, Repeat(0xFF, 256)), TreeStatus::kGood, 257},
      {"literal lengths that would come to 257", 256,
       Cat(Cat({16}, Repeat(0xFF, 15)), {0xEF, 0x1F}), TreeStatus::kBad, 18},
      {"literal bytes used up at 255", 256,
       Cat(Cat({15}, Repeat(0xFF, 15)), {0xE7}), TreeStatus::kBad, 17},
  };
  for (const TreeCase& c : cases) {
    SCOPED_TRACE(c.name);
    GuardedBuffers buffers;
    MemorySource source(c.data);
    RecordingSink sink;
    decompress::DecompressIo& io = decompress::TheDecompressIo();
    io.Start(source, sink, buffers.buffers(),
             static_cast<uint32_t>(c.data.size()), 0);
    uint8_t lengths[256] = {};
    EXPECT_EQ(decompress::ReadTree(io, lengths, c.symbols), c.status);
    const size_t taken = c.data.empty()
                             ? 0
                             : static_cast<size_t>(io.staged_position_ -
                                                   buffers.buffers().input);
    EXPECT_EQ(taken, c.bytes_taken);
  }
}

TEST(ReadTree, ExpandsRepeatsAndLengths) {
  const Bytes description = {0x32, 0x0F, 0xF0};  // 4 x 3 bits, 1 x 16, 16 x 1
  uint8_t lengths[21];
  ASSERT_EQ(decompress::ExpandDescription(description.data(), 3, lengths, 21),
            TreeStatus::kGood);
  const Bytes expected = {3, 3, 3, 3, 16, 1, 1, 1, 1, 1, 1,
                          1, 1, 1, 1, 1,  1, 1, 1, 1, 1};
  EXPECT_EQ(Bytes(lengths, lengths + 21), expected);
}

TEST(AssignCodes, WorkedExample) {
  const uint8_t lengths[4] = {2, 1, 3, 3};
  uint16_t codes[4];
  decompress::AssignCodes(4, lengths, codes);
  EXPECT_EQ(codes[0], 0x0002);
  EXPECT_EQ(codes[1], 0x0001);
  EXPECT_EQ(codes[2], 0x0004);
  EXPECT_EQ(codes[3], 0x0000);
  // The test kit's independent assignment agrees; the encoders use it.
  const auto kit = CanonicalCodes({2, 1, 3, 3});
  EXPECT_EQ(std::vector<uint16_t>(codes, codes + 4), kit);
}

// The lowest symbol whose code begins `bits`; -1 if none. Codes are their
// first `length` bits.
int Search(const std::vector<uint8_t>& lengths,
           const std::vector<uint16_t>& codes, uint32_t bits, int* length) {
  for (size_t s = 0; s < lengths.size(); ++s) {
    const uint32_t mask = (1u << lengths[s]) - 1;
    if ((bits & mask) == (codes[s] & mask)) {
      *length = lengths[s];
      return static_cast<int>(s);
    }
  }
  return -1;
}

// Builds `lengths` into a table of the given kind and compares every 16-bit
// pattern with the search.
template <typename Table>
void ExpectTableAgrees(const std::vector<uint8_t>& lengths) {
  const uint32_t n = static_cast<uint32_t>(lengths.size());
  std::vector<uint16_t> codes(n);
  decompress::AssignCodes(n, lengths.data(), codes.data());
  auto table = std::make_unique<Table>();
  // Poison the space, to show that nothing of an earlier build survives.
  memset(table.get(), 0x5A, sizeof(Table));
  decompress::internal::BuildDecodeTable(
      lengths.data(), codes.data(), n, 0, 0, Table::kPrimaryIndexBits,
      table->primary, table->sub, Table::kSubCapacity);
  for (uint32_t bits = 0; bits < 65536; ++bits) {
    int length = 0;
    const int symbol = Search(lengths, codes, bits, &length);
    const decompress::TableEntry entry = decompress::LookUp(*table, bits);
    if (symbol < 0) {
      ASSERT_TRUE(entry & decompress::kNoCodeBit) << bits;
    } else {
      ASSERT_FALSE(entry & decompress::kNoCodeBit) << bits;
      ASSERT_EQ(static_cast<int>(decompress::EntryValue(entry)), symbol)
          << bits;
      ASSERT_EQ(static_cast<int>(decompress::EntryLength(entry)), length)
          << bits;
    }
  }
}

// Trees that fill the code space exactly, including the shapes a table of
// 8 bits with one fixed second level would get wrong.
TEST(DecodeTable, CompleteTreesDecodeEveryCode) {
  std::vector<std::vector<uint8_t>> literal_trees, short_trees;
  // A 16-bit code whose first 8 bits are zero, and codes of 9 to 16 bits
  // of every kind: a skewed tree 1, 2, ..., 15, 16, 16 plus the rest.
  {
    std::vector<uint8_t> l(256, 0);
    // lengths 1..15 for symbols 0..14, then the remaining space shared out
    std::vector<uint32_t> counts(256, 1);
    for (int s = 0; s < 256; ++s) counts[s] = s < 20 ? 1u << (20 - s) : 1;
    literal_trees.push_back(CodeLengths(counts));
  }
  // Literal 255 with a short code; all codes of 8 bits (the all-zero code
  // belongs to a symbol of 8 bits).
  {
    std::vector<uint32_t> counts(256, 1);
    counts[255] = 1u << 20;
    literal_trees.push_back(CodeLengths(counts));
    literal_trees.push_back(std::vector<uint8_t>(256, 8));
  }
  // Many codes of 9 and 10 bits: more than a sixteenth of the space long.
  {
    std::vector<uint8_t> l;
    for (int i = 0; i < 64; ++i) l.push_back(7);   // 1/2
    for (int i = 0; i < 128; ++i) l.push_back(9);  // 1/4
    for (int i = 0; i < 64; ++i) l.push_back(8);   // 1/4
    literal_trees.push_back(l);
  }
  // Distance-like trees with codes over 8 bits, and ones of 6 bits.
  {
    std::vector<uint32_t> counts(64);
    for (int s = 0; s < 64; ++s) counts[s] = 1u << (s < 30 ? 30 - s : 0);
    short_trees.push_back(CodeLengths(counts));
    short_trees.push_back(std::vector<uint8_t>(64, 6));
  }
  std::mt19937 rng(1);
  for (int i = 0; i < 6; ++i) {
    std::vector<uint32_t> counts(256), small(64);
    for (auto& c : counts) c = rng() % (1u << (rng() % 20));
    for (auto& c : small) c = rng() % (1u << (rng() % 24));
    literal_trees.push_back(CodeLengths(counts));
    short_trees.push_back(CodeLengths(small));
  }
  for (const auto& tree : literal_trees) {
    uint64_t space = 0;
    for (uint8_t l : tree) space += 1ull << (16 - l);
    ASSERT_EQ(space, 65536u);
    ExpectTableAgrees<decompress::LiteralTable>(tree);
  }
  for (const auto& tree : short_trees) {
    ExpectTableAgrees<decompress::LengthTable>(tree);
  }
}

// Trees that overfill or underfill the code space decode by the same rule:
// the lowest matching symbol, or no code.
TEST(DecodeTable, IncompleteAndOverfullTreesFollowTheRule) {
  std::mt19937 rng(2);
  for (int i = 0; i < 12; ++i) {
    std::vector<uint8_t> literal(256), small(64);
    const uint32_t bias = 1 + rng() % 15;
    for (auto& l : literal)
      l = static_cast<uint8_t>(1 + (rng() % 16 + bias) % 16);
    for (auto& l : small) l = static_cast<uint8_t>(1 + rng() % 16);
    ExpectTableAgrees<decompress::LiteralTable>(literal);
    ExpectTableAgrees<decompress::DistanceTable>(small);
  }
  ExpectTableAgrees<decompress::LiteralTable>(std::vector<uint8_t>(256, 1));
  ExpectTableAgrees<decompress::LiteralTable>(std::vector<uint8_t>(256, 16));
  ExpectTableAgrees<decompress::LengthTable>(std::vector<uint8_t>(64, 16));
}

}  // namespace
}  // namespace decompress_test

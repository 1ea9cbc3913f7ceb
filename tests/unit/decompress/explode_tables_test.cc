// Tree descriptions, code assignment, and the decode tables held to a plain
// search over the codes on every 16-bit pattern.
#include "decompress/explode_tables.h"

#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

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
    decompress::TreeShape shape{};
    EXPECT_EQ(decompress::ReadTree(io, lengths, c.symbols, &shape), c.status);
    const size_t taken = c.data.empty()
                             ? 0
                             : static_cast<size_t>(io.staged_position_ -
                                                   buffers.buffers().input);
    EXPECT_EQ(taken, c.bytes_taken);
  }
}

// Description bytes that arrive over several archive reads read as bytes
// that arrive at once; a read that brings nothing ends the data inside the
// description.
TEST(ReadTree, DescriptionAcrossReads) {
  const Bytes data = Cat(DescribeTree(std::vector<uint8_t>(64, 6)), {0xAB});
  for (uint32_t first = 1; first <= 5; ++first) {
    for (uint32_t second : {0u, 1u, 100u}) {
      SCOPED_TRACE(std::to_string(first) + " then " + std::to_string(second));
      GuardedBuffers buffers;
      MemorySource source(data);
      source.short_reads = {{0, first}, {1, second}};
      RecordingSink sink;
      decompress::DecompressIo& io = decompress::TheDecompressIo();
      io.Start(source, sink, buffers.buffers(),
               static_cast<uint32_t>(data.size()), 0);
      uint8_t lengths[64] = {};
      decompress::TreeShape shape{};
      const bool complete = first == 5 || second != 0;
      EXPECT_EQ(decompress::ReadTree(io, lengths, 64, &shape),
                complete ? TreeStatus::kGood : TreeStatus::kBad);
      if (complete) {
        EXPECT_EQ(Bytes(lengths, lengths + 64), Bytes(64, 6));
        EXPECT_EQ(io.NextInputByte(), second == 0 ? -1 : 0xAB);
      }
    }
  }
}

TEST(ReadTree, ExpandsRepeatsAndLengths) {
  // 4 x 3 bits, 1 x 16, 16 x 1, and a byte past the last length.
  const Bytes description = {0x32, 0x0F, 0xF0, 0x77};
  uint8_t lengths[21];
  decompress::TreeShape shape{};
  ASSERT_EQ(
      decompress::ExpandDescription(description.data(), 4, lengths, 21, &shape),
      TreeStatus::kGood);
  const Bytes expected = {3, 3, 3, 3, 16, 1, 1, 1, 1, 1, 1,
                          1, 1, 1, 1, 1,  1, 1, 1, 1, 1};
  EXPECT_EQ(Bytes(lengths, lengths + 21), expected);
  // What the table builders take instead of a pass over the lengths.
  EXPECT_EQ(shape.count[1], 16);
  EXPECT_EQ(shape.count[3], 4);
  EXPECT_EQ(shape.count[16], 1);
  EXPECT_EQ(shape.longest, 16u);
  EXPECT_EQ(shape.run_count, 3u);
  EXPECT_EQ(shape.runs[2], 5 | 0xF0 << 8);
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

// For every 16-bit pattern, the lowest symbol whose code begins it (-1 if
// none) and its length, by a plain search over the codes of the test kit's
// own assignment. Codes are their first `length` bits.
struct Expected {
  std::vector<int> symbol, length;
};
Expected Search(const std::vector<uint8_t>& lengths) {
  const std::vector<uint16_t> codes = CanonicalCodes(lengths);
  Expected e{std::vector<int>(65536, -1), std::vector<int>(65536, 0)};
  for (uint32_t bits = 0; bits < 65536; ++bits) {
    for (size_t s = 0; s < lengths.size(); ++s) {
      const uint32_t mask = (1u << lengths[s]) - 1;
      if ((bits & mask) == (codes[s] & mask)) {
        e.symbol[bits] = static_cast<int>(s);
        e.length[bits] = lengths[s];
        break;
      }
    }
  }
  return e;
}

// The table's answer for every pattern against the search. The literal
// table's lengths count the flag bit of a literal step too.
template <typename Table>
void ExpectAnswers(Table& table, const Expected& e) {
  constexpr uint32_t kFlag = Table::kFlagBits;
  for (uint32_t bits = 0; bits < 65536; ++bits) {
    const decompress::TableEntry entry =
        decompress::LookUp(table, table.index_mask, uint64_t{bits});
    if (e.symbol[bits] < 0) {
      ASSERT_EQ(entry, decompress::kNoCodeEntry) << bits;
    } else {
      ASSERT_FALSE(entry & decompress::kNoCodeBit) << bits;
      ASSERT_EQ(static_cast<int>(decompress::EntryValue(entry)), e.symbol[bits])
          << bits;
      ASSERT_EQ(static_cast<int>(decompress::EntryLength(entry)),
                e.length[bits] + static_cast<int>(kFlag))
          << bits;
    }
  }
}

// A table whose entries are poisoned, to show that nothing of an earlier
// build survives.
template <typename Table>
std::unique_ptr<Table> PoisonedTable() {
  auto table = std::make_unique<Table>();
  memset(table.get(), 0x5A, sizeof(Table));
  return table;
}

// Room for the sub-tables of any primary width, down to 1 bit.
template <uint32_t kFlag>
struct WideTable {
  static constexpr uint32_t kFlagBits = kFlag;
  uint32_t index_mask;
  decompress::TableEntry primary[1u << decompress::kMaxPrimaryBits];
  decompress::TableEntry sub[1u << 16];
  decompress::LongCodes long_codes;
};

// Builds `lengths` into a table of the given kind, as an entry would, and
// compares every 16-bit pattern with the search. Trees that fill the code
// space are also filled at every narrower primary width, so that the
// sub-tables are tested with every kind of tree.
template <typename Table>
void ExpectTableAgrees(const std::vector<uint8_t>& lengths) {
  const uint32_t n = static_cast<uint32_t>(lengths.size());
  ASSERT_EQ(n, Table::kSymbolCount);
  const Expected e = Search(lengths);
  const Bytes description = DescribeTree(lengths);
  std::vector<uint8_t> expanded(n);
  decompress::TreeShape shape{};
  ASSERT_EQ(decompress::ExpandDescription(description.data() + 1,
                                          uint32_t(description.size() - 1),
                                          expanded.data(), n, &shape),
            TreeStatus::kGood);
  ASSERT_EQ(expanded, lengths);
  // The decoder's assignment agrees with the kit's, wrapped codes included.
  std::vector<uint16_t> codes(n);
  decompress::AssignCodes(n, lengths.data(), codes.data());
  ASSERT_EQ(codes, CanonicalCodes(lengths));
  {
    auto table = PoisonedTable<Table>();
    decompress::internal::BuildTable(lengths.data(), shape, 0, 0, codes.data(),
                                     *table);
    ExpectAnswers(*table, e);
  }
  if (!decompress::internal::FillsCodeSpace(shape)) return;
  auto wide = std::make_unique<WideTable<Table::kFlagBits>>();
  const uint32_t widest = std::min(shape.longest, decompress::kMaxPrimaryBits);
  // Long codes decoded from their list for every pattern, and from the
  // sub-tables filled at the first of them.
  for (const uint32_t lookups : {0xFFFFFFFFu, 1u}) {
    for (uint32_t bits = 1; bits <= widest; ++bits) {
      SCOPED_TRACE("primary bits " + std::to_string(bits) + ", lookups " +
                   std::to_string(lookups));
      memset(wide.get(), 0x5A, sizeof *wide);
      decompress::internal::FillCompleteTree(
          shape, 0, 0, Table::kFlagBits, bits, wide->primary, wide->long_codes);
      wide->long_codes.lookups_to_fill = lookups;
      wide->index_mask = (1u << bits) - 1;
      ExpectAnswers(*wide, e);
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

// The match table answers, for every pattern of its index and whatever
// follows, what the distance table and then the length table answer,
// wherever the two codes fit its index; elsewhere it sends the match to
// them.
TEST(MatchTable, AgreesWithTheTwoTables) {
  std::mt19937 rng(5);
  for (int round = 0; round < 24; ++round) {
    auto tree = [&] {
      std::vector<uint32_t> counts(64);
      for (auto& c : counts) c = rng() % (1u << (rng() % 22));
      return CodeLengths(counts);
    };
    const std::vector<uint8_t> length_lengths = tree();
    const std::vector<uint8_t> distance_lengths = tree();
    const uint32_t low_bits = 6 + round % 2;
    const uint32_t min_match = 2 + (round / 2) % 2;
    auto lengths = std::make_unique<decompress::LengthTable>();
    auto distances = std::make_unique<decompress::DistanceTable>();
    auto match = std::make_unique<decompress::MatchTable>();
    for (const auto* l : {&length_lengths, &distance_lengths}) {
      const Bytes description = DescribeTree(*l);
      std::vector<uint8_t> expanded(64);
      decompress::TreeShape shape{};
      ASSERT_EQ(decompress::ExpandDescription(description.data() + 1,
                                              uint32_t(description.size() - 1),
                                              expanded.data(), 64, &shape),
                TreeStatus::kGood);
      ASSERT_TRUE(shape.fills_code_space);
      std::vector<uint16_t> codes(64);
      if (l == &length_lengths) {
        decompress::internal::BuildTable(l->data(), shape, 0, min_match,
                                         codes.data(), *lengths);
      } else {
        decompress::internal::BuildTable(l->data(), shape, low_bits, 1,
                                         codes.data(), *distances);
      }
    }
    decompress::internal::FillMatchTable(*lengths, *distances, low_bits,
                                         *match);
    int joined = 0;
    for (uint32_t index = 0; index < (1u << decompress::kMatchIndexBits);
         ++index) {
      for (int tail = 0; tail < 4; ++tail) {
        const uint64_t bits = index | uint64_t{rng()}
                                          << decompress::kMatchIndexBits;
        const decompress::TableEntry d =
            decompress::LookUp(*distances, distances->index_mask, bits);
        const uint32_t d_bits = decompress::EntryLength(d);
        const decompress::TableEntry l =
            decompress::LookUp(*lengths, lengths->index_mask, bits >> d_bits);
        const uint32_t code_bits = d_bits + decompress::EntryLength(l);
        const uint32_t m = match->entry[bits & match->index_mask];
        if (code_bits > decompress::kMatchIndexBits) {
          ASSERT_EQ(m, decompress::kNoMatchEntry) << index;
          continue;
        }
        ASSERT_NE(m, decompress::kNoMatchEntry) << index;
        EXPECT_EQ(decompress::MatchBits(m), 1 + low_bits + code_bits) << index;
        EXPECT_EQ(decompress::MatchDistance(m), decompress::EntryValue(d))
            << index;
        EXPECT_EQ(decompress::MatchLength(m), decompress::EntryValue(l))
            << index;
        ++joined;
      }
    }
    EXPECT_GT(joined, 0);
  }
}

}  // namespace
}  // namespace decompress_test

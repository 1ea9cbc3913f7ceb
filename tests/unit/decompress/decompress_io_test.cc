// The shared input and output: archive reads, the end of the input, and the
// pieces the sink receives however the decoders hand their bytes over.
#include "decompress/decompress_io.h"

#include <gtest/gtest.h>

#include <random>

#include "decompress/match_copy.h"
#include "test_support.h"

namespace decompress_test {
namespace {

TEST(DecompressIo, InputEndsForGood) {
  struct Row {
    const char* name;
    uint32_t compressed_size;
    std::vector<std::pair<size_t, uint32_t>> short_reads;
    std::vector<uint32_t> expected_reads;
    int bytes;
  };
  const std::vector<Row> rows = {
      {"size 0: no read at all", 0, {}, {}, 0},
      {"S + 1: a read of S, then one of 1", 4097, {}, {4096, 1}, 4097},
      {"a read that returns nothing ends the input",
       9000,
       {{1, 0}},
       {4096, 4096},
       4096},
      {"a short read is followed by the next",
       9000,
       {{0, 100}},
       {4096, 4096, 4096, 708},
       9000},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    GuardedBuffers buffers(4096);
    MemorySource source(Bytes(20000, 0x5A));
    source.short_reads = row.short_reads;
    RecordingSink sink;
    decompress::DecompressIo& io = decompress::TheDecompressIo();
    io.Start(source, sink, buffers.buffers(), row.compressed_size, 0);
    int count = 0;
    while (io.NextInputByte() >= 0) ++count;
    EXPECT_EQ(count, row.bytes);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(io.NextInputByte(), -1);
    EXPECT_EQ(source.requests, row.expected_reads);
  }
}

// However the bytes arrive, the sink gets pieces of exactly S and a final
// piece of 0 to S - 1, and the expected size cuts the output.
TEST(DecompressIo, PiecesDoNotDependOnHowBytesArrive) {
  std::mt19937 rng(17);
  for (int round = 0; round < 50; ++round) {
    const uint32_t size = 4096 + 2048 * (rng() % 4);
    const uint32_t expected = rng() % 40000;
    GuardedBuffers buffers(size);
    MemorySource source({});
    RecordingSink sink;
    decompress::DecompressIo& io = decompress::TheDecompressIo();
    io.Start(source, sink, buffers.buffers(), 0, expected);
    Bytes all(50000);
    for (size_t i = 0; i < all.size(); ++i)
      all[i] = static_cast<uint8_t>(rng());
    size_t at = 0;
    while (at < all.size()) {
      // Every fourth round hands over all at once, from an empty window.
      const uint32_t n =
          round % 4 == 1
              ? static_cast<uint32_t>(all.size())
              : std::min<uint32_t>(static_cast<uint32_t>(all.size() - at),
                                   rng() % 3 ? rng() % 100 : rng() % 20000);
      // The last bytes also as a decoder hands them over at the end.
      if (at + n == all.size() && round % 2 == 1) {
        io.EmitLast(all.data() + at, n);
      } else {
        io.EmitLimited(all.data() + at, n);
      }
      at += n;
    }
    if (round % 2 == 0) io.FlushWindow();
    EXPECT_TRUE(sink.bytes == Bytes(all.begin(), all.begin() + expected));
    std::vector<uint32_t> pieces(expected / size, size);
    pieces.push_back(expected % size);
    EXPECT_EQ(sink.pieces, pieces);
  }
}

// The block copy gives what a byte loop gives, for every short distance and
// length around the 8-, 16- and 32-byte steps, with the length first tested
// at 16 or only past 32, and writes nothing beyond its stated overshoot.
TEST(MatchCopy, AgreesWithTheByteLoop) {
  using decompress::internal::kCopyOvershoot;
  using decompress::internal::kLongCopyOvershoot;
  std::mt19937 rng(5);
  for (uint32_t tested_from : {16u, 0u}) {
    const uint32_t overshoot =
        tested_from == 0 ? kLongCopyOvershoot : kCopyOvershoot;
    for (uint32_t distance = 1; distance <= 40; ++distance) {
      for (uint32_t length = 1; length <= 330;
           length += (length < 40 ? 1 : 17)) {
        Bytes a(1024), b;
        for (auto& x : a) x = static_cast<uint8_t>(rng());
        b = a;
        decompress::internal::CopyMatch(a.data() + 400, distance, length,
                                        tested_from);
        decompress::internal::CopyMatchBytewise(b.data() + 400, distance,
                                                length);
        const size_t end = 400 + length;
        ASSERT_TRUE(std::equal(a.begin(), a.begin() + end, b.begin()))
            << tested_from << " " << distance << " " << length;
        ASSERT_TRUE(std::equal(a.begin() + end + overshoot, a.end(),
                               b.begin() + end + overshoot))
            << tested_from << " " << distance << " " << length;
      }
    }
  }
}

}  // namespace
}  // namespace decompress_test

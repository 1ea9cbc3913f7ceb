// Unshrinking: crafted streams for each rule of the method, the piece sizes
// the sink sees, the clean-up between entries, and the fast path held to the
// step-by-step decoder and to an independent transcription of the rules on
// valid, cut, corrupt and random streams.
#include "decompress/unshrink.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "reference_decoders.h"
#include "stream_encoders.h"
#include "support/sample_data.h"
#include "test_support.h"

namespace decompress_test {
namespace {

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Each row: a stream built code by code, and what it must decode to.
struct CraftedCase {
  const char* name;
  std::vector<std::pair<uint32_t, uint32_t>> codes;  // (value, width)
  std::string expected;
  int result;
};

TEST(Unshrink, CraftedStreams) {
  const std::vector<CraftedCase> cases = {
      {"empty data", {}, "", 0},
      {"one code: its low 8 bits", {{0x141, 9}}, "A", 0},
      {"a first code of 256 or more is a byte",
       {{0x100, 9}},
       std::string(1, '\0'),
       0},
      {"codes defined by their own use",
       {{'a', 9}, {257, 9}, {258, 9}, {259, 9}},
       "aaaaaaaaaa",
       0},
      {"escape and sub-code 1 at the old width, the next code wider",
       {{'A', 9}, {256, 9}, {1, 9}, {'B', 10}, {257, 10}},
       "ABAB",
       0},
      {"partial clear right after the first code; next new code is 257",
       {{'A', 9}, {256, 9}, {2, 9}, {'B', 9}, {257, 9}},
       "ABAB",
       0},
      {"partial clear frees leaves; they are reused from 257 up",
       {{'A', 9}, {'B', 9}, {'C', 9}, {256, 9}, {2, 9}, {'D', 9}, {257, 9}},
       "ABCDCD",
       0},
      {"a code that survives a clear keeps its string",
       {{'A', 9}, {'B', 9}, {257, 9}, {'C', 9}, {256, 9}, {2, 9}, {257, 9}},
       "ABABCAB",
       0},
      {"a clear keeps a code that only a free code's old entry names",
       {{'A', 9},
        {'B', 9},
        {257, 9},
        {'C', 9},
        {256, 9},
        {2, 9},
        {'D', 9},
        {256, 9},
        {2, 9},
        {257, 9}},
       "ABABCDAB",
       0},
      {"a freed code decodes as the previous string and its first byte",
       {{'A', 9}, {'B', 9}, {257, 9}, {'C', 9}, {256, 9}, {2, 9}, {259, 9}},
       "ABABCCC",
       0},
      {"sub-code 3 is invalid", {{'A', 9}, {256, 9}, {3, 9}, {'B', 9}}, "A", 1},
      {"sub-code 0 is invalid", {{'A', 9}, {256, 9}, {0, 9}}, "A", 1},
      {"codes wider than 13 bits are invalid",
       {{'A', 9},
        {256, 9},
        {1, 9},
        {256, 10},
        {1, 10},
        {256, 11},
        {1, 11},
        {256, 12},
        {1, 12},
        {256, 13},
        {1, 13},
        {'B', 14}},
       "A",
       1},
      {"an escape at the end of the data is a normal end",
       {{'A', 9}, {256, 9}},
       "A",
       0},
      {"a string that leads to a free code is skipped",
       {{300, 9}, {400, 9}, {'Y', 9}},
       ",Y",
       0},
      {"a code whose prefix is free takes the previous string instead",
       {{300, 9}, {'X', 9}, {257, 9}, {'Y', 9}},
       ",XXXXY",
       0},
  };
  for (const CraftedCase& c : cases) {
    SCOPED_TRACE(c.name);
    BitWriter w;
    for (const auto& [value, width] : c.codes) w.Put(value, width);
    const Bytes data = w.Finish();
    for (bool step_by_step : {false, true}) {
      const Decoded d = RunUnshrink(data, 63488, step_by_step);
      EXPECT_EQ(std::string(d.bytes.begin(), d.bytes.end()), c.expected);
      EXPECT_EQ(d.result, c.result);
    }
    MemorySource source(data);
    const ReferenceResult ref =
        ReferenceUnshrink(source, static_cast<uint32_t>(data.size()));
    EXPECT_EQ(std::string(ref.bytes.begin(), ref.bytes.end()), c.expected);
    EXPECT_EQ(ref.result, c.result);
    EXPECT_TRUE(decompress::internal::CodeTableIsClear());
  }
}

TEST(Unshrink, EmptyDataMakesNoReadAndFlushesNothing) {
  const Decoded d = RunUnshrink({});
  EXPECT_EQ(d.result, 0);
  EXPECT_TRUE(d.reads.empty());
  EXPECT_EQ(d.pieces, std::vector<uint32_t>{0});
}

// 7,935 codes after the first use up codes 257 to 8,191; the next code that
// needs an entry still writes its bytes, then the data is invalid.
TEST(Unshrink, FullTable) {
  for (uint32_t codes : {7936u, 7937u}) {
    BitWriter w;
    for (uint32_t i = 0; i < codes; ++i) w.Put('A' + i % 3, 9);
    const Decoded d = RunUnshrink(w.Finish());
    EXPECT_EQ(d.result, codes == 7936 ? 0 : 1);
    ASSERT_EQ(d.bytes.size(), codes);
    EXPECT_EQ(d.bytes.back(), 'A' + (codes - 1) % 3);
  }
}

// A shrunk entry after one that ended as invalid decodes normally: the
// clean-up left no mark behind.
TEST(Unshrink, EntryAfterInvalidDataDecodesNormally) {
  const Bytes content = Text(
      "the quick brown fox jumps over the lazy dog, "
      "the quick brown fox jumps over the lazy dog");
  const Bytes good = Shrink(content, {5});
  BitWriter bad;
  bad.Put('A', 9)
      .Put('B', 9)
      .Put(257, 9)
      .Put(256, 9)
      .Put(2, 9)
      .Put(258, 9)
      .Put(256, 9)
      .Put(7, 9);
  EXPECT_EQ(RunUnshrink(bad.Finish()).result, 1);
  EXPECT_TRUE(decompress::internal::CodeTableIsClear());
  const Decoded d = RunUnshrink(good);
  EXPECT_EQ(d.result, 0);
  EXPECT_EQ(d.bytes, content);
}

std::vector<Bytes> SampleContents() {
  std::mt19937 rng(7);
  std::vector<Bytes> contents;
  contents.push_back(Bytes(100000, 'a'));  // strings far longer than 2,048
  contents.push_back(test_support::Text(120000, 7));
  contents.push_back(test_support::RandomBytes(70000, 7));
  Bytes mixed;
  for (int i = 0; i < 2000; ++i) {
    const size_t run = rng() % 300;
    mixed.insert(mixed.end(), run, static_cast<uint8_t>(rng() % 4));
    mixed.push_back(static_cast<uint8_t>(rng()));
  }
  contents.push_back(mixed);
  return contents;
}

// Valid streams with and without partial clears: the fast path, the
// step-by-step decoder and the reference all give back the content.
TEST(Unshrink, RoundTripsAgreeWithTheReference) {
  for (const Bytes& content : SampleContents()) {
    for (uint32_t clear_every : {0u, 1u, 7u, 300u, 5000u}) {
      SCOPED_TRACE("size " + std::to_string(content.size()) + " clear every " +
                   std::to_string(clear_every));
      const Bytes data = Shrink(content, {clear_every});
      const Decoded fast = RunUnshrink(data, 6144);
      EXPECT_EQ(fast.result, 0);
      EXPECT_TRUE(fast.bytes == content);
      const Decoded careful = RunUnshrink(data, 6144, true);
      EXPECT_TRUE(careful.bytes == content);
      EXPECT_EQ(fast.pieces, careful.pieces);
      MemorySource source(data);
      const ReferenceResult ref =
          ReferenceUnshrink(source, static_cast<uint32_t>(data.size()), 6144);
      EXPECT_TRUE(ref.bytes == content);
    }
  }
}

// What an entry leaves in the tables (free codes not yet used after a partial
// clear, a stream cut short, codes of damaged data) must not reach the next:
// every entry decodes after every other as it does alone.
TEST(Unshrink, EntriesDecodeTheSameWhateverCameBefore) {
  std::vector<Bytes> streams;
  for (const Bytes& content : SampleContents()) {
    const Bytes part(content.begin(),
                     content.begin() + std::min<size_t>(content.size(), 30000));
    for (uint32_t clear_every : {0u, 7u, 300u}) {
      const Bytes data = Shrink(part, {clear_every});
      streams.push_back(data);
      streams.push_back(Bytes(data.begin(), data.begin() + data.size() / 2));
    }
  }
  Bytes damaged = streams[3];
  damaged[damaged.size() / 3] ^= 0x10;
  streams.push_back(damaged);
  std::vector<Decoded> alone;
  for (const Bytes& data : streams) alone.push_back(RunUnshrink(data, 4096));
  for (size_t before = 0; before < streams.size(); ++before) {
    for (size_t after = 0; after < streams.size(); ++after) {
      RunUnshrink(streams[before], 4096);
      const Decoded d = RunUnshrink(streams[after], 4096);
      ASSERT_EQ(d.result, alone[after].result) << before << " then " << after;
      ASSERT_TRUE(d.bytes == alone[after].bytes) << before << " then " << after;
    }
  }
}

// Corrupt streams: random codes, random damage to valid streams. Whatever
// they decode to, the three decoders agree byte for byte.
TEST(Unshrink, CorruptStreamsAgreeWithTheReference) {
  std::mt19937 rng(11);
  const std::vector<Bytes> contents = SampleContents();
  for (int round = 0; round < 200; ++round) {
    Bytes data;
    if (round % 3 == 0) {
      // Random codes of plausible values, with escapes sprinkled in.
      BitWriter w;
      uint32_t width = 9;
      const int count = static_cast<int>(rng() % 3000);
      for (int i = 0; i < count; ++i) {
        const uint32_t pick = rng() % 100;
        if (pick < 3 && width < 13) {
          w.Put(256, width).Put(1, width);
          ++width;
        } else if (pick < 6) {
          w.Put(256, width).Put(2, width);
        } else {
          w.Put(rng() % std::min<uint32_t>(1u << width, 257 + i), width);
        }
      }
      data = w.Finish();
    } else {
      const Bytes& content = contents[rng() % contents.size()];
      const Bytes part(
          content.begin(),
          content.begin() + rng() % std::min<size_t>(content.size(), 20000));
      data = Shrink(part, {static_cast<uint32_t>(rng() % 50)});
      const int damage = 1 + static_cast<int>(rng() % 4);
      for (int i = 0; i < damage && !data.empty(); ++i) {
        data[rng() % data.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
      }
    }
    SCOPED_TRACE("round " + std::to_string(round));
    const Decoded fast = RunUnshrink(data, 4096);
    const Decoded careful = RunUnshrink(data, 4096, true);
    MemorySource source(data);
    const ReferenceResult ref =
        ReferenceUnshrink(source, static_cast<uint32_t>(data.size()), 4096);
    ASSERT_EQ(fast.result, ref.result);
    ASSERT_TRUE(fast.bytes == ref.bytes);
    ASSERT_EQ(careful.result, ref.result);
    ASSERT_TRUE(careful.bytes == ref.bytes);
    ASSERT_EQ(fast.pieces, careful.pieces);
    ASSERT_TRUE(decompress::internal::CodeTableIsClear());
  }
}

// A stream cut at every byte: no crash, and exactly the codes wholly inside
// the remaining bytes are decoded.
TEST(Unshrink, StreamCutAtEveryByte) {
  SKIP_UNLESS_FIXTURES();
  const std::vector<ZipMember> members = ReadZip(FixturePath("SHRUNK.ZIP"));
  ASSERT_FALSE(members.empty());
  const Bytes& full = members[0].data;
  for (size_t cut = 0; cut <= full.size(); ++cut) {
    const Bytes data(full.begin(), full.begin() + cut);
    const Decoded d = RunUnshrink(data);
    MemorySource source(data);
    const ReferenceResult ref =
        ReferenceUnshrink(source, static_cast<uint32_t>(cut));
    ASSERT_EQ(d.bytes, ref.bytes) << "cut at " << cut;
    ASSERT_EQ(d.result, 0);
  }
}

// Short archive reads: the input ends at a read that returns nothing, and a
// code that needs two new bytes and finds the last byte of a read standing
// alone in its 2,048-byte piece ends the data there.
TEST(Unshrink, ShortReadsFollowTheStagedPieces) {
  const Bytes content = SampleContents()[1];
  const Bytes data = Shrink(content);
  std::mt19937 rng(3);
  for (int round = 0; round < 200; ++round) {
    std::vector<std::pair<size_t, uint32_t>> cuts;
    const size_t read_number = rng() % 4;
    uint32_t limit = static_cast<uint32_t>(rng() % 5000);
    if (round % 2 == 0) limit = 2048 * (rng() % 3) + 1;  // a piece of one
    cuts.push_back({read_number, limit});
    for (uint32_t work_size : {4096u, 8192u}) {
      GuardedBuffers buffers(work_size);
      MemorySource source(data);
      source.short_reads = cuts;
      RecordingSink sink;
      const auto result =
          decompress::Unshrink(source, sink, buffers.buffers(),
                               static_cast<uint32_t>(data.size()), UINT32_MAX);
      decompress::FinishUnshrink();
      MemorySource ref_source(data);
      ref_source.short_reads = cuts;
      const ReferenceResult ref = ReferenceUnshrink(
          ref_source, static_cast<uint32_t>(data.size()), work_size);
      ASSERT_EQ(static_cast<int>(result), ref.result);
      ASSERT_TRUE(sink.bytes == ref.bytes)
          << "read " << read_number << " cut to " << limit << " S "
          << work_size;
      ASSERT_EQ(source.requests, ref_source.requests);
    }
  }
}

// The sink sees pieces of exactly S bytes and one final piece; the last 1
// to 2,048 bytes wait for FinishUnshrink, so that a warning can come first.
TEST(Unshrink, PiecesAndThePendingTail) {
  struct Row {
    uint32_t work_size;
    uint32_t output;
    std::vector<uint32_t> before_finish;
    std::vector<uint32_t> after_finish;
  };
  const std::vector<Row> rows = {
      {4096, 1, {}, {1}},
      {4096, 2048, {}, {2048}},
      {4096, 4096, {}, {4096, 0}},
      {4096, 4097, {4096}, {4096, 1}},
      {4096, 6144, {4096}, {4096, 2048}},
      {4096, 6145, {4096}, {4096, 2049}},
      {6144, 12288, {6144}, {6144, 6144, 0}},
      {6144, 12289, {6144, 6144}, {6144, 6144, 1}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.output) +
                 " bytes, S = " + std::to_string(row.work_size));
    Bytes content(row.output);
    for (size_t i = 0; i < content.size(); ++i) content[i] = uint8_t(i * 7);
    const Bytes data = Shrink(content);
    GuardedBuffers buffers(row.work_size);
    MemorySource source(data);
    RecordingSink sink;
    const auto result =
        decompress::Unshrink(source, sink, buffers.buffers(),
                             static_cast<uint32_t>(data.size()), row.output);
    EXPECT_EQ(result, decompress::UnshrinkResult::kEndOfData);
    EXPECT_EQ(sink.pieces, row.before_finish);
    decompress::FinishUnshrink();
    EXPECT_EQ(sink.pieces, row.after_finish);
    EXPECT_TRUE(sink.bytes == content);
    decompress::FinishUnshrink();  // a second call passes nothing more
    EXPECT_EQ(sink.pieces, row.after_finish);
  }
}

// Output stops at the stated size, however much more the data holds, and so
// does decoding: a size that understates the data cannot cost the time (or
// the disk) of everything the data could spell.
TEST(Unshrink, OutputStopsAtTheStatedSize) {
  Bytes content(600000);
  std::mt19937 rng(9);
  for (auto& b : content) b = static_cast<uint8_t>('a' + rng() % 4);
  const Bytes data = Shrink(content);
  const uint32_t whole = static_cast<uint32_t>(content.size());
  for (uint32_t stated : {0u, 1u, 10u, 4095u, 4096u, 4097u, 200000u, whole - 1,
                          whole, whole + 1, UINT32_MAX}) {
    SCOPED_TRACE("stated " + std::to_string(stated));
    GuardedBuffers buffers(4096);
    MemorySource source(data);
    RecordingSink sink;
    const auto result =
        decompress::Unshrink(source, sink, buffers.buffers(),
                             static_cast<uint32_t>(data.size()), stated);
    decompress::FinishUnshrink();
    EXPECT_EQ(result, decompress::UnshrinkResult::kEndOfData);
    const size_t kept = stated < whole ? stated : whole;
    EXPECT_TRUE(sink.bytes == Bytes(content.begin(), content.begin() + kept));
    for (size_t i = 0; i + 1 < sink.pieces.size(); ++i) {
      ASSERT_EQ(sink.pieces[i], 4096u);
    }
    if (stated <= 4097) {
      EXPECT_LE(source.requests.size(), 2u);
    }
    EXPECT_TRUE(decompress::internal::CodeTableIsClear());
  }
}

// Archive reads take min(S, compressed left): S + 1 bytes are two reads.
TEST(Unshrink, ReadsOfTheWorkBufferSize) {
  const Bytes content = test_support::RandomBytes(300000, 5, 16);
  Bytes data = Shrink(content);
  data.resize(4097);
  const Decoded d = RunUnshrink(data, 4096);
  EXPECT_EQ(d.reads, (std::vector<uint32_t>{4096, 1}));
}

}  // namespace
}  // namespace decompress_test

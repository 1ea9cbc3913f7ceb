// Exploding: crafted streams for each rule of the method, the end of the
// data, the cut to the expected size, the pieces the sink sees, and the
// decoder held to an independent transcription on valid, cut and random
// streams.
#include "decompress/explode.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "reference_decoders.h"
#include "stream_encoders.h"
#include "support/sample_data.h"
#include "test_support.h"

namespace decompress_test {
namespace {

// A stream with uniform trees (literals 8 bits, lengths and distances 6
// bits: complete trees) whose codes the tests write by symbol.
class Crafted {
 public:
  explicit Crafted(uint16_t flags) : flags_(flags) {
    if (flags & 4) {
      Append(DescribeTree(std::vector<uint8_t>(256, 8)));
    }
    Append(DescribeTree(std::vector<uint8_t>(64, 6)));
    Append(DescribeTree(std::vector<uint8_t>(64, 6)));
    literal_codes_ = CanonicalCodes(std::vector<uint8_t>(256, 8));
    codes_ = CanonicalCodes(std::vector<uint8_t>(64, 6));
  }
  Crafted& Literal(uint8_t byte) {
    bits_.Put(1, 1);
    if (flags_ & 4)
      bits_.Put(literal_codes_[byte], 8);
    else
      bits_.Put(byte, 8);
    return *this;
  }
  // `extra` is the extra length byte, written for length symbol 63.
  Crafted& Match(uint32_t distance, uint32_t length_symbol,
                 uint32_t extra = 0) {
    const uint32_t low_bits = (flags_ & 2) ? 7 : 6;
    bits_.Put(0, 1);
    bits_.Put((distance - 1) & ((1u << low_bits) - 1), low_bits);
    bits_.Put(codes_[(distance - 1) >> low_bits], 6);
    bits_.Put(codes_[length_symbol], 6);
    if (length_symbol == 63) bits_.Put(extra, 8);
    return *this;
  }
  Bytes Finish() const {
    Bytes data = head_;
    const Bytes body = bits_.Finish();
    data.insert(data.end(), body.begin(), body.end());
    return data;
  }
  uint16_t flags() const { return flags_; }

 private:
  void Append(const Bytes& b) { head_.insert(head_.end(), b.begin(), b.end()); }
  uint16_t flags_;
  Bytes head_;
  BitWriter bits_;
  std::vector<uint16_t> literal_codes_, codes_;
};

Bytes Times(size_t n, uint8_t b) { return Bytes(n, b); }
Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct CraftedCase {
  const char* name;
  Crafted stream;
  Bytes expected;
};

TEST(Explode, CraftedStreams) {
  std::vector<CraftedCase> cases;
  cases.push_back({"nothing after the trees", Crafted(0), {}});
  cases.push_back({"a first match reads the zero history",
                   std::move(Crafted(0).Match(100, 18)), Times(20, 0)});
  cases.push_back({"a match of distance D reaches the history's first byte",
                   std::move(Crafted(0).Literal('A').Match(4096, 0)),
                   {'A', 0, 0}});
  cases.push_back(
      {"8K: distance 8192 with a literal tree",
       std::move(Crafted(6).Literal('A').Literal('B').Match(8192, 0)),
       {'A', 'B', 0, 0, 0}});
  cases.push_back({"distance 1 repeats the previous byte",
                   std::move(Crafted(0).Literal('x').Match(1, 48)),
                   Times(51, 'x')});
  cases.push_back({"distance 2 repeats the previous two bytes",
                   std::move(Crafted(2).Literal('a').Literal('b').Match(2, 62)),
                   Cat({'a', 'b'}, [] {
                     Bytes b;
                     for (int i = 0; i < 64; ++i)
                       b.push_back(i % 2 ? 'b' : 'a');
                     return b;
                   }())});
  // Length symbol 63 takes an extra byte: 2 + 63 + extra, or 3 + 63 + extra
  // with a literal tree. A long match of distance 1 repeats the byte too.
  cases.push_back({"symbol 63, extra 0, no literal tree",
                   std::move(Crafted(0).Literal('q').Match(1, 63, 0)),
                   Times(1 + 65, 'q')});
  cases.push_back({"symbol 63, extra 255, no literal tree",
                   std::move(Crafted(0).Literal('q').Match(1, 63, 255)),
                   Times(1 + 320, 'q')});
  cases.push_back({"symbol 63, extra 0, literal tree",
                   std::move(Crafted(4).Literal('q').Match(1, 63, 0)),
                   Times(1 + 66, 'q')});
  cases.push_back({"symbol 63, extra 255, literal tree",
                   std::move(Crafted(4).Literal('q').Match(1, 63, 255)),
                   Times(1 + 321, 'q')});
  cases.push_back(
      {"a long match of distance 3",
       std::move(Crafted(0).Literal(1).Literal(2).Literal(3).Match(3, 63, 10)),
       [] {
         Bytes b;
         for (int i = 0; i < 3 + 75; ++i) b.push_back(1 + i % 3);
         return b;
       }()});
  for (CraftedCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes data = c.stream.Finish();
    const Decoded d = RunExplode(data, c.stream.flags(), 100000);
    EXPECT_EQ(d.result, 0);
    EXPECT_EQ(d.bytes, c.expected);
    EXPECT_EQ(d.pieces,
              std::vector<uint32_t>{static_cast<uint32_t>(c.expected.size())});
    MemorySource source(data);
    const ReferenceResult ref = ReferenceExplode(
        source, static_cast<uint32_t>(data.size()), c.stream.flags(), 100000);
    EXPECT_EQ(ref.bytes, c.expected);
  }
}

// Without a literal tree every literal costs 9 bits: the flag and the byte.
TEST(Explode, PlainLiteralsTakeNineBits) {
  Crafted c(0);
  const Bytes head = c.Finish();
  for (int i = 0; i < 8; ++i) c.Literal(static_cast<uint8_t>(0xA0 + i));
  const Bytes data = c.Finish();
  EXPECT_EQ(data.size(), head.size() + 9);
  EXPECT_EQ(RunExplode(data, 0, 100).bytes,
            (Bytes{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7}));
}

// The output is cut to the expected size, whatever the data holds beyond:
// surplus steps, or leftover bits that decode as steps.
TEST(Explode, OutputIsCutToTheExpectedSize) {
  Bytes content(50000);
  for (size_t i = 0; i < content.size(); ++i) content[i] = uint8_t(i * i >> 7);
  const Bytes data = Implode(content);
  for (uint32_t expected : {0u, 1u, 4095u, 32768u, 49999u, 50000u}) {
    const Decoded d = RunExplode(data, 6, expected, 4096);
    EXPECT_EQ(d.bytes, Bytes(content.begin(), content.begin() + expected));
    uint32_t total = 0;
    for (size_t i = 0; i + 1 < d.pieces.size(); ++i) {
      EXPECT_EQ(d.pieces[i], 4096u);
      total += d.pieces[i];
    }
    EXPECT_EQ(d.pieces.back(), expected - total);
  }
  // Leftover bits: a 0xFF byte after the stream decodes as literals with no
  // literal tree, none of which reach the sink.
  Crafted c(0);
  c.Literal('z');
  Bytes more = c.Finish();
  more.push_back(0xFF);
  EXPECT_EQ(RunExplode(more, 0, 1).bytes, Bytes{'z'});
}

// A bad tree decodes, emits and flushes nothing; which warning follows
// depends on the tree.
TEST(Explode, BadTrees) {
  struct Row {
    const char* name;
    uint16_t flags;
    Bytes data;
    int result;
  };
  const Bytes good64 = DescribeTree(std::vector<uint8_t>(64, 6));
  const Bytes good256 = DescribeTree(std::vector<uint8_t>(256, 8));
  const std::vector<Row> rows = {
      {"no data with a literal tree", 4, {}, 1},
      {"no data without", 0, {}, 2},
      {"literal description cut short", 4, {5, 0xFF, 0xFF}, 1},
      {"literal lengths short of 256", 6, Cat({0}, {0xFF}), 1},
      {"length count byte 64", 0, Cat({64}, Times(70, 0x05)), 2},
      {"good length tree, distance tree cut", 2, Cat(good64, {3, 0xF5}), 2},
      {"good literal tree, length tree over 64", 4,
       Cat(good256, {4, 0xF5, 0xF5, 0xF5, 0xE5, 0x15}), 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Decoded d = RunExplode(row.data, row.flags, 1000);
    EXPECT_EQ(d.result, row.result);
    EXPECT_TRUE(d.pieces.empty());
  }
}

// An entry of exactly E bytes (the format's fresh area: 12K with the 4K
// dictionary, 8K with the 8K one) and of multiples of S: the last piece is
// then empty.
TEST(Explode, EntriesOfExactlyTheFreshAreaOrTheWindow) {
  for (uint32_t size : {12288u, 8192u, 4096u, 32768u, 65536u}) {
    for (uint16_t flags : {0, 2, 4, 6}) {
      Bytes content(size);
      for (size_t i = 0; i < size; ++i)
        content[i] = uint8_t((i % 251) ^ (i >> 9));
      ImplodeOptions options;
      options.large_dictionary = flags & 2;
      options.literal_tree = flags & 4;
      const Bytes data = Implode(content, options);
      for (uint32_t work_size : {4096u, 8192u, 63488u}) {
        const Decoded d = RunExplode(data, flags, size, work_size);
        ASSERT_TRUE(d.bytes == content) << size << " " << flags;
        std::vector<uint32_t> pieces(size / work_size, work_size);
        pieces.push_back(size % work_size);
        EXPECT_EQ(d.pieces, pieces);
      }
    }
  }
}

// Valid streams of every kind, up to several slides of the history.
TEST(Explode, RoundTrips) {
  std::mt19937 rng(9);
  std::vector<Bytes> contents;
  contents.push_back(Bytes(200000, 'a'));
  // Text with a stray byte now and then, for literals off the words.
  Bytes text = test_support::Text(400000, 9);
  for (size_t at = rng() % 400; at < text.size(); at += 1 + rng() % 400)
    text[at] = static_cast<uint8_t>(rng());
  contents.push_back(text);
  Bytes noise(100000);
  for (auto& b : noise) b = static_cast<uint8_t>(rng() % (1 + rng() % 256));
  contents.push_back(noise);
  for (const Bytes& content : contents) {
    for (int kind = 0; kind < 8; ++kind) {
      ImplodeOptions options;
      options.large_dictionary = kind & 1;
      options.literal_tree = kind & 2;
      options.use_zero_history = kind & 4;
      const Bytes data = Implode(content, options);
      const Decoded d = RunExplode(data, ImplodeFlags(options),
                                   static_cast<uint32_t>(content.size()), 6144);
      EXPECT_EQ(d.result, 0);
      EXPECT_TRUE(d.bytes == content) << "kind " << kind;
    }
  }
}

// A stream cut at every byte: exactly the steps whose bits lie wholly
// within the remaining bytes are decoded.
TEST(Explode, StreamCutAtEveryByte) {
  SKIP_UNLESS_FIXTURES();
  struct Fixture {
    const char* archive;
    size_t stride;
  };
  for (const Fixture& f : {Fixture{"imploding-4Kdict-2trees.zip", 1},
                           Fixture{"imploding-8Kdict-3trees.zip", 97}}) {
    const std::vector<ZipMember> members = ReadZip(FixturePath(f.archive));
    ASSERT_FALSE(members.empty());
    const ZipMember& m = members[0];
    for (size_t cut = 0; cut <= m.data.size(); cut += f.stride) {
      const Bytes data(m.data.begin(), m.data.begin() + cut);
      const Decoded d = RunExplode(data, m.flags, m.uncompressed_size);
      MemorySource source(data);
      const ReferenceResult ref = ReferenceExplode(
          source, static_cast<uint32_t>(cut), m.flags, m.uncompressed_size);
      ASSERT_EQ(d.result, ref.result) << "cut at " << cut;
      ASSERT_EQ(d.bytes, ref.bytes) << "cut at " << cut;
    }
  }
}

// Random trees, complete or not, and random bits: the decoder and the
// transcription agree on every byte and on where decoding stops.
TEST(Explode, RandomStreamsAgreeWithTheReference) {
  std::mt19937 rng(13);
  for (int round = 0; round < 400; ++round) {
    const uint16_t flags = static_cast<uint16_t>((rng() % 4) * 2);
    auto tree = [&](size_t n) {
      std::vector<uint8_t> lengths(n);
      if (rng() % 2) {
        std::vector<uint32_t> counts(n);
        for (auto& c : counts) c = rng() % (1u << (rng() % 18));
        lengths = CodeLengths(counts);
      } else {
        const uint32_t base = 1 + rng() % 12;
        for (auto& l : lengths)
          l = uint8_t(std::min<uint32_t>(16, base + rng() % 5));
      }
      return DescribeTree(lengths);
    };
    Bytes data;
    if (flags & 4) data = tree(256);
    data = Cat(data, tree(64));
    data = Cat(data, tree(64));
    const size_t body = rng() % 3000;
    for (size_t i = 0; i < body; ++i)
      data.push_back(static_cast<uint8_t>(rng()));
    const uint32_t expected = rng() % 20000;
    const uint32_t work_size = 4096 + 2048 * (rng() % 3);
    const Decoded d = RunExplode(data, flags, expected, work_size);
    MemorySource source(data);
    const ReferenceResult ref = ReferenceExplode(
        source, static_cast<uint32_t>(data.size()), flags, expected, work_size);
    ASSERT_EQ(d.result, ref.result) << "round " << round;
    ASSERT_TRUE(d.bytes == ref.bytes) << "round " << round;
  }
}

// The decoder keeps what it can from one entry to the next: the trees it
// read, the tables built from them (the match table once enough matches
// were decoded with them), and which part of the history is still zero.
// Whatever came before, an entry decodes as the transcription decodes it
// alone: entries with the same trees but other flags, good trees followed
// by a bad one, cut streams, long entries that slide the history followed
// by ones that read its zeros, and runs of one entry long enough to fill
// the match table.
TEST(Explode, EntriesDecodeTheSameWhateverCameBefore) {
  SKIP_UNLESS_FIXTURES();
  struct Stream {
    Bytes data;
    uint16_t flags;
    uint32_t expected;
  };
  std::vector<Stream> streams;
  for (const char* archive :
       {"imploding-4Kdict-2trees.zip", "imploding-8Kdict-3trees.zip"}) {
    const std::vector<ZipMember> members = ReadZip(FixturePath(archive));
    ASSERT_FALSE(members.empty()) << archive;
    const ZipMember& m = members[0];
    streams.push_back({m.data, m.flags, m.uncompressed_size});
    // The same trees read with the other dictionary size.
    streams.push_back({m.data, uint16_t(m.flags ^ 2), m.uncompressed_size});
    streams.push_back(
        {Bytes(m.data.begin(), m.data.begin() + m.data.size() / 3), m.flags,
         m.uncompressed_size});
  }
  std::mt19937 rng(21);
  const Bytes text = test_support::Text(40000, 21);
  for (int kind = 0; kind < 8; ++kind) {
    ImplodeOptions options;
    options.large_dictionary = kind & 1;
    options.literal_tree = kind & 2;
    options.use_zero_history = kind & 4;
    const Bytes& content =
        kind < 4 ? text : Bytes(text.begin(), text.begin() + 900);
    streams.push_back({Implode(content, options), ImplodeFlags(options),
                       static_cast<uint32_t>(content.size())});
  }
  // Uniform trees with either dictionary size, with a good length tree
  // followed by a distance description that gives 65 lengths between them,
  // and one cut short.
  const Bytes good64 = DescribeTree(std::vector<uint8_t>(64, 6));
  for (uint16_t flags : {0, 2}) {
    Crafted c(flags);
    for (int i = 0; i < 300; ++i) c.Literal(static_cast<uint8_t>(i * 7));
    c.Match(200, 3).Match(130, 10).Match(1, 63, 9).Match(260, 0);
    streams.push_back({c.Finish(), flags, 1000});
    if (flags == 0) {
      streams.push_back(
          {Cat(good64, {4, 0xF5, 0xF5, 0xF5, 0xE5, 0x15}), 2, 100});
    }
  }
  streams.push_back({Cat(good64, {3, 0xF5}), 0, 100});
  // Each stream after the one before it in the list, then in any order.
  for (size_t round = 0; round < streams.size() + 150; ++round) {
    const Stream& s =
        streams[round < streams.size() ? round : rng() % streams.size()];
    const uint32_t work_size = 4096 + 2048 * (rng() % 3);
    MemorySource source(s.data);
    const ReferenceResult ref =
        ReferenceExplode(source, static_cast<uint32_t>(s.data.size()), s.flags,
                         s.expected, work_size);
    for (int again = rng() % 4 == 0 ? 20 : 1; again > 0; --again) {
      const Decoded d = RunExplode(s.data, s.flags, s.expected, work_size);
      ASSERT_EQ(d.result, ref.result) << "round " << round;
      ASSERT_TRUE(d.bytes == ref.bytes) << "round " << round;
    }
  }
}

// Archive reads take min(S, compressed left), and a short read ends the
// data there.
TEST(Explode, ReadsAndShortReads) {
  const Bytes content = test_support::RandomBytes(60000, 4, 64);
  const Bytes data = Implode(content);
  const Decoded d = RunExplode(data, 6, 60000, 4096);
  ASSERT_TRUE(d.bytes == content);
  ASSERT_GT(data.size(), 4096u);
  for (size_t i = 0; i + 1 < d.reads.size(); ++i) EXPECT_EQ(d.reads[i], 4096u);
  EXPECT_EQ(d.reads.back(), (data.size() - 1) % 4096 + 1);

  GuardedBuffers buffers(4096);
  MemorySource source(data);
  source.short_reads = {{2, 1000}, {3, 0}};
  RecordingSink sink;
  ASSERT_EQ(decompress::ExplodeEntry(source, sink, buffers.buffers(), 6,
                                     static_cast<uint32_t>(data.size()), 60000),
            decompress::ExplodeResult::kDecoded);
  MemorySource ref_source(data);
  ref_source.short_reads = {{2, 1000}, {3, 0}};
  const ReferenceResult ref = ReferenceExplode(
      ref_source, static_cast<uint32_t>(data.size()), 6, 60000, 4096);
  EXPECT_TRUE(sink.bytes == ref.bytes);
  EXPECT_LT(sink.bytes.size(), content.size());
  EXPECT_EQ(source.requests, ref_source.requests);
  EXPECT_EQ(source.requests.size(), 4u);  // nothing is read after the 0
}

}  // namespace
}  // namespace decompress_test

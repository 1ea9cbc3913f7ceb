// Decoder throughput in MB/s of output, on the real-world fixtures and on
// large streams made from their contents by the test kit's encoders.
//
//   build/bench/decompress_bench [--benchmark_filter=Explode]
//
// Each iteration decodes a whole entry through the same calls the stub
// makes; the sink folds every piece into a CRC-32 as the stub's does, so the
// figures are what an entry costs in a test run, minus the file reads.
#include <benchmark/benchmark.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "decompress/explode.h"
#include "decompress/unshrink.h"
#include "stream_encoders.h"
#include "test_support.h"
#include "zip/crc32.h"

namespace {

using decompress_test::Bytes;

class BufferSource final : public decompress::CompressedSource {
 public:
  explicit BufferSource(const Bytes& data) : data_(data) {}
  uint32_t Read(uint8_t* buffer, uint32_t count) override {
    const size_t n = std::min<size_t>(count, data_.size() - at_);
    memcpy(buffer, data_.data() + at_, n);
    at_ += n;
    return static_cast<uint32_t>(n);
  }

 private:
  const Bytes& data_;
  size_t at_ = 0;
};

class CrcSink final : public decompress::OutputSink {
 public:
  void Write(const uint8_t* block, uint32_t length) override {
    crc = zip::UpdateCrc(crc, block, length);
    total += length;
  }
  uint32_t crc = 0xFFFFFFFFu;
  uint64_t total = 0;
};

struct Work {
  Work()
      : input(decompress::kMaxWorkBufferSize),
        window(decompress::kMaxWorkBufferSize) {}
  Bytes input, window;
  decompress::WorkBuffers buffers() {
    return {input.data(), window.data(), decompress::kMaxWorkBufferSize};
  }
};

// Skips a benchmark that reads the real-world fixtures when they are absent.
bool SkippedWithoutFixtures(benchmark::State& state) {
  if (test_support::HaveFixtures()) return false;
  state.SkipWithError(test_support::NoFixturesReason().c_str());
  return true;
}

// The decoded contents of the fixtures, each once.
std::vector<Bytes> FixtureContents() {
  std::vector<Bytes> contents;
  Work work;
  for (const char* archive :
       {"Zip.shrink.zip", "SHRUNK.ZIP", "imploding-4Kdict-2trees.zip",
        "imploding-8Kdict-3trees.zip"}) {
    for (const auto& m :
         decompress_test::ReadZip(decompress_test::FixturePath(archive))) {
      if (m.method == 0) {
        contents.push_back(m.data);
      } else {
        contents.push_back(m.method == 1
                               ? decompress_test::RunUnshrink(m.data).bytes
                               : decompress_test::RunExplode(
                                     m.data, m.flags, m.uncompressed_size)
                                     .bytes);
      }
    }
  }
  return contents;
}

// About 24 MB: the fixture contents over and over, each copy with a few
// bytes changed so that the encoders cannot lean on exact repeats. Kind 0
// takes every entry (mostly binary: an executable and a JPEG); kind 1 only
// the text ones.
const Bytes& Corpus(int kind) {
  static Bytes corpora[2];
  Bytes& corpus = corpora[kind];
  if (corpus.empty()) {
    std::vector<Bytes> parts = FixtureContents();
    if (kind == 1) {
      // The executable and the JPEG are the two largest entries.
      std::sort(parts.begin(), parts.end(), [](const Bytes& a, const Bytes& b) {
        return a.size() < b.size();
      });
      parts.resize(parts.size() - 2);
    }
    std::mt19937 rng(1);
    while (corpus.size() < (24u << 20)) {
      for (const Bytes& p : parts) {
        const size_t start = corpus.size();
        corpus.insert(corpus.end(), p.begin(), p.end());
        for (int i = 0; i < 64; ++i) {
          corpus[start + rng() % p.size()] = static_cast<uint8_t>(rng());
        }
      }
    }
  }
  return corpus;
}

void RunShrunk(benchmark::State& state, const Bytes& data, uint64_t size) {
  Work work;
  for (auto _ : state) {
    BufferSource source(data);
    CrcSink sink;
    auto result = decompress::Unshrink(source, sink, work.buffers(),
                                       static_cast<uint32_t>(data.size()),
                                       static_cast<uint32_t>(size));
    decompress::FinishUnshrink();
    benchmark::DoNotOptimize(result);
    benchmark::DoNotOptimize(sink.crc);
    if (sink.total != size) state.SkipWithError("wrong output size");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
  state.counters["ratio"] = double(data.size()) / double(size);
}

// Decodes `streams` in turn, one per iteration. `stated_size`, when not 0,
// is the compressed size every entry claims, of which the streams may be
// only the start.
void RunImploded(benchmark::State& state,
                 const std::vector<const Bytes*>& streams, uint16_t flags,
                 uint64_t size, size_t stated_size = 0) {
  Work work;
  size_t turn = 0;
  for (auto _ : state) {
    const Bytes& data = *streams[turn];
    turn = (turn + 1) % streams.size();
    BufferSource source(data);
    CrcSink sink;
    const uint32_t compressed =
        static_cast<uint32_t>(stated_size != 0 ? stated_size : data.size());
    auto result =
        decompress::ExplodeEntry(source, sink, work.buffers(), flags,
                                 compressed, static_cast<uint32_t>(size));
    benchmark::DoNotOptimize(result);
    benchmark::DoNotOptimize(sink.crc);
    if (sink.total != size) state.SkipWithError("wrong output size");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
  if (size != 0) {
    state.counters["ratio"] = double(streams[0]->size()) / double(size);
  }
}

void RunImploded(benchmark::State& state, const Bytes& data, uint16_t flags,
                 uint64_t size) {
  RunImploded(state, std::vector<const Bytes*>{&data}, flags, size);
}

void BM_UnshrinkFixture(benchmark::State& state) {
  if (SkippedWithoutFixtures(state)) return;
  static const auto m =
      decompress_test::ReadZip(decompress_test::FixturePath("Zip.shrink.zip"));
  const auto& entry = m[state.range(0)];
  RunShrunk(state, entry.data, entry.uncompressed_size);
}
BENCHMARK(BM_UnshrinkFixture)->Arg(0)->Arg(1);

// Argument: the corpus kind (0 mixed, 1 text).
void BM_UnshrinkLarge(benchmark::State& state) {
  if (SkippedWithoutFixtures(state)) return;
  const int kind = static_cast<int>(state.range(0));
  static Bytes streams[2];
  if (streams[kind].empty())
    streams[kind] = decompress_test::Shrink(Corpus(kind));
  RunShrunk(state, streams[kind], Corpus(kind).size());
}
BENCHMARK(BM_UnshrinkLarge)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_UnshrinkLargeRuns(benchmark::State& state) {
  static const Bytes content = [] {
    Bytes b;
    std::mt19937 rng(2);
    while (b.size() < (16u << 20))
      b.insert(b.end(), rng() % 2000, uint8_t(rng()));
    return b;
  }();
  static const Bytes data = decompress_test::Shrink(content);
  RunShrunk(state, data, content.size());
}
BENCHMARK(BM_UnshrinkLargeRuns)->Unit(benchmark::kMillisecond);

void BM_ExplodeFixture(benchmark::State& state) {
  if (SkippedWithoutFixtures(state)) return;
  static const auto m = decompress_test::ReadZip(
      decompress_test::FixturePath("imploding-8Kdict-3trees.zip"));
  RunImploded(state, m[0].data, m[0].flags, m[0].uncompressed_size);
}
BENCHMARK(BM_ExplodeFixture);

// Arguments: the flags (bit 1 the 8K dictionary, bit 2 the literal tree)
// and the corpus kind (0 mixed, 1 text).
void BM_ExplodeLarge(benchmark::State& state) {
  if (SkippedWithoutFixtures(state)) return;
  const uint16_t flags = static_cast<uint16_t>(state.range(0));
  const int kind = static_cast<int>(state.range(1));
  static std::vector<Bytes> streams(16);
  Bytes& data = streams[flags * 2 + kind];
  if (data.empty()) {
    decompress_test::ImplodeOptions options;
    options.large_dictionary = flags & 2;
    options.literal_tree = flags & 4;
    data = decompress_test::Implode(Corpus(kind), options);
  }
  RunImploded(state, data, flags, Corpus(kind).size());
}
BENCHMARK(BM_ExplodeLarge)
    ->ArgsProduct({{0, 2, 4, 6}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// Bytes of the tree descriptions at the start of an imploded stream.
size_t TreeBytes(const Bytes& data, uint16_t flags) {
  size_t at = 0;
  for (int tree = (flags & 4) ? 0 : 1; tree < 3; ++tree) at += data[at] + 2u;
  return at;
}

// The same stream with one more description byte after each tree's lengths,
// which the decoder ignores: the same entry, whose trees the decoder cannot
// know from the last entry's. The count bytes of its trees must leave room.
Bytes WithIgnoredTreeBytes(const Bytes& data, uint16_t flags) {
  Bytes out;
  size_t at = 0;
  for (int tree = (flags & 4) ? 0 : 1; tree < 3; ++tree) {
    const size_t count = data[at] + 1u;
    out.push_back(static_cast<uint8_t>(count));
    out.insert(out.end(), data.begin() + at + 1, data.begin() + at + 1 + count);
    out.push_back(0x77);
    at += 1 + count;
  }
  out.insert(out.end(), data.begin() + at, data.end());
  return out;
}

// Small entries, where what an entry costs before its first step (trees,
// codes, tables, history) weighs as much as the decoding. Arguments: the
// stream (0 the 4K fixture entry, 818 bytes; 1 the first 1,000 bytes of the
// 8K fixture's content, imploded with three trees by the test kit) and what
// is decoded (0 the entry, its trees those of the entry before; 1 the entry
// alternating with the same entry described with other bytes, so that every
// entry builds its tables; 2 as 1, but the trees alone, the data ending
// there short of the stated size: the set-up by itself).
void BM_ExplodeSmall(benchmark::State& state) {
  if (SkippedWithoutFixtures(state)) return;
  struct Stream {
    Bytes data, variant;
    uint16_t flags;
    uint32_t size;
  };
  static const std::vector<Stream> streams = [] {
    std::vector<Stream> s;
    const auto small = decompress_test::ReadZip(
        decompress_test::FixturePath("imploding-4Kdict-2trees.zip"));
    s.push_back(
        {small[0].data, {}, small[0].flags, small[0].uncompressed_size});
    const auto large = decompress_test::ReadZip(
        decompress_test::FixturePath("imploding-8Kdict-3trees.zip"));
    Bytes text = decompress_test::RunExplode(large[0].data, large[0].flags,
                                             large[0].uncompressed_size)
                     .bytes;
    text.resize(1000);
    decompress_test::ImplodeOptions options;
    options.large_dictionary = false;
    s.push_back({decompress_test::Implode(text, options),
                 {},
                 decompress_test::ImplodeFlags(options),
                 1000});
    for (Stream& stream : s) {
      stream.variant = WithIgnoredTreeBytes(stream.data, stream.flags);
    }
    return s;
  }();
  const Stream& stream = streams[state.range(0)];
  switch (state.range(1)) {
    case 0:
      RunImploded(state, stream.data, stream.flags, stream.size);
      break;
    case 1:
      RunImploded(state,
                  std::vector<const Bytes*>{&stream.data, &stream.variant},
                  stream.flags, stream.size);
      break;
    default: {
      static Bytes trees[2][2];
      Bytes* t = trees[state.range(0)];
      t[0].assign(stream.data.begin(),
                  stream.data.begin() + TreeBytes(stream.data, stream.flags));
      t[1].assign(
          stream.variant.begin(),
          stream.variant.begin() + TreeBytes(stream.variant, stream.flags));
      RunImploded(state, std::vector<const Bytes*>{&t[0], &t[1]}, stream.flags,
                  0, stream.data.size());
    }
  }
}
BENCHMARK(BM_ExplodeSmall)->ArgsProduct({{0, 1}, {0, 1, 2}});

}  // namespace

int main(int argc, char** argv) {
  zip::BuildCrcTable();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

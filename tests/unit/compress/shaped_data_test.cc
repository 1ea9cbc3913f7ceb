// The encoders on the inputs where their choices decide the size: bitmaps
// with long runs and rows that repeat up to 8 KB back, a program image, a
// disk image. Every stream is decoded by the plain decoders of the decoders'
// test kit and by the independent decoders where they are installed, and
// the size measured before writing must be the size written.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "compress/bit_writer.h"
#include "compress/implode.h"
#include "compress/implode_levels.h"
#include "compress/match_finder.h"
#include "compress/shrink.h"
#include "reference_decoders.h"
#include "support/shaped_data.h"
#include "test_support.h"

namespace compress {
namespace {

using decompress_test::Bytes;

const std::vector<ImplodeVariant> kVariants = {
    {false, false}, {false, true}, {true, false}, {true, true}};

struct Stream {
  uint16_t method;
  uint16_t flags;
  Bytes data;
};

// The variants' plans for `bytes` at the builder's default effort; `index`
// names the smallest.
std::vector<ImplodePlan> Analyse(const std::vector<ImplodeVariant>& variants,
                                 const Bytes& bytes, size_t* index) {
  const ImplodeEffort effort = EffortForEntry(kDefaultLevel, bytes.size());
  ImplodeAnalyzer analyzer(variants, effort);
  analyzer.Feed(bytes.data(), bytes.size());
  analyzer.Finish();
  std::vector<ImplodePlan> plans;
  *index = 0;
  for (size_t i = 0; i < variants.size(); ++i) {
    plans.push_back(analyzer.plan(i));
    if (plans[i].compressed_size < plans[*index].compressed_size) *index = i;
  }
  return plans;
}

// The chosen variant's stream, written from the analysis's tokens; written
// by parsing again, which the builder does for entries too large to keep the
// tokens of, it must be the same.
Stream Implode(const Bytes& bytes) {
  size_t index;
  const ImplodePlan plan = Analyse(kVariants, bytes, &index)[index];
  Bytes written[2];
  for (int again = 0; again < 2; ++again) {
    ImplodePlan use = plan;
    if (again) use.tokens.reset();
    VectorSink sink;
    BitWriter writer(&sink);
    ImplodeEncoder encoder(use, EffortForEntry(kDefaultLevel, bytes.size()),
                           &writer);
    if (again) encoder.Feed(bytes.data(), bytes.size());
    encoder.Finish();
    EXPECT_TRUE(writer.Finish());
    written[again] = sink.bytes;
  }
  EXPECT_EQ(written[0].size(), plan.compressed_size);
  EXPECT_TRUE(written[0] == written[1]);
  return {6, plan.variant.Flags(), written[0]};
}

Stream Shrink(const Bytes& bytes) {
  ShrinkRace race(ShrinkRace::AllPolicies(), nullptr, true);
  race.Feed(bytes.data(), bytes.size());
  race.Finish();
  const uint64_t bits = race.best_bits();
  Bytes data = race.TakeBestOutput();
  EXPECT_EQ(data.size(), (bits + 7) / 8);
  return {1, 0, data};
}

// Decodes `stream` with every decoder at hand.
void ExpectDecodes(const Stream& stream, const Bytes& content,
                   const std::string& name) {
  SCOPED_TRACE(name + (stream.method == 1 ? " shrunk" : " imploded"));
  const auto decoded = stream.method == 1
                           ? decompress_test::ReferenceUnshrink(stream.data)
                           : decompress_test::ReferenceExplode(
                                 stream.data, stream.flags,
                                 static_cast<uint32_t>(content.size()));
  EXPECT_EQ(decoded.result, 0);
  EXPECT_TRUE(decoded.bytes == content);
  const auto tools = decompress_test::InstalledIndependentDecoders();
  if (tools.empty()) return;
  std::string pattern = testing::TempDir() + "vordex-shaped-XXXXXX";
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::string path = pattern + "/entry.zip";
  const Bytes zip = decompress_test::MakeZip(
      "ENTRY.BIN", stream.method, stream.flags, stream.data, content);
  FILE* file = fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  fwrite(zip.data(), 1, zip.size(), file);
  fclose(file);
  for (const auto* tool : tools) {
    Bytes theirs;
    EXPECT_TRUE(decompress_test::ExtractWith(*tool, path, &theirs))
        << tool->program;
    EXPECT_TRUE(theirs == content) << tool->program;
  }
  unlink(path.c_str());
  rmdir(pattern.c_str());
}

TEST(ShapedDataTest, BothMethodsDecodeEverywhere) {
  for (const test_support::ShapedSample& sample :
       test_support::ShapedSamples()) {
    ExpectDecodes(Implode(sample.bytes), sample.bytes, sample.name);
    ExpectDecodes(Shrink(sample.bytes), sample.bytes, sample.name);
  }
}

TEST(ShapedDataTest, PartialClearsDecodeEverywhere) {
  // Small tables fill again and again, so every stream holds many partial
  // clears, after codes of every kind, and one policy clears first before
  // its table is full, and one plans its strings across the clears.
  // Decoders differ on what a clear frees when a free code's old entry names
  // a code in use, and the encoder must never send a stream where that
  // matters.
  const auto samples = test_support::ShapedSamples();
  for (const ShrinkPolicy policy : {ShrinkPolicy{512, -1},
                                    {1024, 1},
                                    {2048, 0},
                                    {2048, 2, 700},
                                    {1024, -1, 0, 8}}) {
    for (const auto& sample : {samples[0], samples[3]}) {
      SCOPED_TRACE(std::to_string(policy.code_limit) + " " +
                   std::to_string(policy.first_clear) + " " +
                   std::to_string(policy.growth));
      VectorSink sink;
      BitWriter writer(&sink);
      ShrinkEncoder encoder(&writer, policy);
      encoder.Feed(sample.bytes.data(), sample.bytes.size());
      encoder.Finish();
      ASSERT_TRUE(writer.Finish());
      EXPECT_GT(encoder.clear_count(), 10);
      ExpectDecodes({1, 0, sink.bytes}, sample.bytes, sample.name);
    }
  }
}

TEST(ShapedDataTest, VariantsAreChosenByWhatTheyPack) {
  // The drawing opens with a third of a page of one byte, on which every
  // variant looks alike; the tiles repeat rows 4,128 and 6,880 bytes back,
  // which only the large dictionary reaches. The variant chosen from all four
  // must pack as small as the best of them analysed alone, give or take the
  // per cent by which parsing beside others changes a parse.
  for (const char* name : {"drawing.bmp", "tiles.bmp", "program.exe"}) {
    SCOPED_TRACE(name);
    Bytes bytes;
    for (const auto& sample : test_support::ShapedSamples())
      if (sample.name == name) bytes = sample.bytes;
    size_t chosen, unused;
    const uint64_t together =
        Analyse(kVariants, bytes, &chosen)[chosen].compressed_size;
    uint64_t best_alone = UINT64_MAX;
    for (const ImplodeVariant& variant : kVariants) {
      best_alone = std::min(
          best_alone, Analyse({variant}, bytes, &unused)[0].compressed_size);
    }
    EXPECT_LE(together, best_alone + best_alone / 100);
  }
}

// The matches the finder reports at every position of `bytes`.
std::vector<std::vector<uint32_t>> MatchesOf(const Bytes& bytes) {
  MatchFinder finder;
  finder.Reset(MatchEffort{});
  EXPECT_EQ(finder.Append(bytes.data(), bytes.size()), bytes.size());
  MatchList list;
  const uint8_t* at;
  finder.FindNext(bytes.size(), &list, &at);
  std::vector<std::vector<uint32_t>> matches(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i)
    matches[i].assign(list.match.begin() + list.first[i],
                      list.match.begin() + list.first[i + 1]);
  return matches;
}

TEST(MatchFinderTest, FindsTheRowBehindARun) {
  // Rows of 3,000 bytes, each a run of 1,200 bytes of one value and then a
  // run of another value broken by a few marks. Inside a run every earlier
  // place of the run matches, far more than a chain walk can look at; the
  // row above is the one match that goes on past the run.
  Bytes bytes;
  for (int row = 0; row < 3; ++row) {
    Bytes line(3000, 0x55);
    std::fill(line.begin(), line.begin() + 1200, 0xEE);
    for (int mark = 0; mark < 6; ++mark) line[1500 + 200 * mark] = 0x01;
    bytes.insert(bytes.end(), line.begin(), line.end());
  }
  const auto matches = MatchesOf(bytes);
  for (size_t at : {6000u + 1000u, 6000u + 1100u, 6000u + 1180u}) {
    SCOPED_TRACE(at);
    ASSERT_FALSE(matches[at].empty());
    const uint32_t longest = matches[at].back();
    EXPECT_EQ(longest & 0xFFFF, 3000u);
    EXPECT_EQ(longest >> 16, static_cast<uint32_t>(kLongestMatch));
  }
}

TEST(MatchFinderTest, LongMatchesNeverRepeatOneByteWithTheirExtraByte) {
  // A match long enough for the extra length byte at distance 1 decodes as
  // a repeat only where the copy goes byte by byte; the same run is offered
  // from 2 back instead, and where the run has just begun, no longer than
  // a match without the extra byte.
  Bytes bytes = {1, 2, 3};
  bytes.insert(bytes.end(), 5000, 0x20);
  bytes.push_back(4);
  const auto matches = MatchesOf(bytes);
  for (size_t i = 0; i < bytes.size(); ++i) {
    for (uint32_t m : matches[i]) {
      if ((m & 0xFFFF) == 1) {
        EXPECT_LE(m >> 16, 64u) << "at " << i;
      }
    }
  }
  ASSERT_FALSE(matches[5].empty());
  EXPECT_EQ(matches[5].back(), static_cast<uint32_t>(kLongestMatch) << 16 | 2u);
}

}  // namespace
}  // namespace compress

// Round trips through the plain decoders of the decoders' test kit, and the
// promise both encoders make to the method choice: the size measured in the
// first run is exactly the size written in the second.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compress/bit_writer.h"
#include "compress/implode.h"
#include "compress/shrink.h"
#include "reference_decoders.h"
#include "support/sample_data.h"

namespace compress {
namespace {

// One text throughout, so that a shorter one is the start of a longer one.
std::vector<uint8_t> Text(size_t size) { return test_support::Text(size, 3); }

using test_support::RandomBytes;

struct Sample {
  const char* name;
  std::vector<uint8_t> bytes;
};

std::vector<Sample> Samples() {
  std::vector<Sample> samples = {
      {"one byte", {0x41}},
      {"zeros", std::vector<uint8_t>(70000, 0)},
      {"one repeated byte", std::vector<uint8_t>(5000, 0x7A)},
      {"random", RandomBytes(60000, 1)},
      {"small alphabet", RandomBytes(400000, 2, 5)},
      {"text", Text(300000)},
      {"exactly 4 KB", Text(4096)},
      {"exactly 8 KB", RandomBytes(8192, 4, 16)},
      {"12 KB", Text(12288)},
      {"16 KB", RandomBytes(16384, 5, 3)},
  };
  // A block repeated past the largest dictionary: matches must stay within
  // reach and the long lengths with their extra byte come up.
  std::vector<uint8_t> repeated;
  std::vector<uint8_t> block = RandomBytes(9000, 6);
  for (int i = 0; i < 3; ++i)
    repeated.insert(repeated.end(), block.begin(), block.end());
  samples.push_back({"block repeated beyond 8 KB", repeated});
  return samples;
}

TEST(ShrinkTest, RoundTripsAndMeasuresExactly) {
  for (const Sample& sample : Samples()) {
    ShrinkEncoder counter(nullptr);
    counter.Feed(sample.bytes.data(), sample.bytes.size());
    counter.Finish();

    VectorSink sink;
    BitWriter writer(&sink);
    ShrinkEncoder encoder(&writer);
    // Fed in uneven pieces: the output must not depend on them.
    for (size_t at = 0; at < sample.bytes.size();) {
      size_t n = std::min<size_t>(1 + at % 977, sample.bytes.size() - at);
      encoder.Feed(&sample.bytes[at], n);
      at += n;
    }
    encoder.Finish();
    ASSERT_TRUE(writer.Finish());
    EXPECT_EQ(sink.bytes.size(), (counter.bit_count() + 7) / 8) << sample.name;

    const auto decoded = decompress_test::ReferenceUnshrink(sink.bytes);
    EXPECT_EQ(decoded.result, 0) << sample.name;
    EXPECT_EQ(decoded.bytes, sample.bytes) << sample.name;
  }
}

TEST(ShrinkTest, FullTablesArePartlyClearedAgainAndAgain) {
  // Random bytes over a few values fill the table many times over, so the
  // decoder's free-code search and the kept prefixes are exercised; with a
  // smaller table limit and strings cut short, clears come far more often
  // and right after every kind of code, the case where the code just sent
  // must not be freed. A planned parse must drop its plan at every clear,
  // which may free strings the plan counted on.
  std::vector<uint8_t> bytes = RandomBytes(1 << 20, 9, 7);
  const struct {
    ShrinkPolicy policy;
    int clears;
  } cases[] = {{{8192, -1}, 5},
               {{4096, 0}, 20},
               {{1024, 1}, 100},
               {{1024, -1, 0, 8}, 100},
               {{512, 2}, 200}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.policy.code_limit);
    VectorSink sink;
    BitWriter writer(&sink);
    ShrinkEncoder encoder(&writer, c.policy);
    encoder.Feed(bytes.data(), bytes.size());
    encoder.Finish();
    ASSERT_TRUE(writer.Finish());
    EXPECT_GE(encoder.clear_count(), c.clears);
    const auto decoded = decompress_test::ReferenceUnshrink(sink.bytes);
    EXPECT_EQ(decoded.result, 0);
    EXPECT_EQ(decoded.bytes, bytes);
  }
}

TEST(ShrinkTest, EveryPolicyRoundTripsInAnyPieces) {
  // Strings are cut by looking ahead or planned over the input ahead, so the
  // input held back must make the choice independent of where the pieces
  // end.
  for (const Sample& sample : Samples()) {
    for (const ShrinkPolicy& policy : ShrinkRace::AllPolicies()) {
      SCOPED_TRACE(std::string(sample.name) + ", limit " +
                   std::to_string(policy.code_limit) + ", lookahead " +
                   std::to_string(policy.lookahead) + ", growth " +
                   std::to_string(policy.growth));
      ShrinkEncoder whole(nullptr, policy);
      whole.Feed(sample.bytes.data(), sample.bytes.size());
      whole.Finish();
      VectorSink sink;
      BitWriter writer(&sink);
      ShrinkEncoder encoder(&writer, policy);
      for (size_t at = 0; at < sample.bytes.size();) {
        size_t n = std::min<size_t>(1 + at % 5003, sample.bytes.size() - at);
        encoder.Feed(&sample.bytes[at], n);
        at += n;
      }
      encoder.Finish();
      ASSERT_TRUE(writer.Finish());
      EXPECT_EQ(encoder.bit_count(), whole.bit_count());
      EXPECT_EQ(sink.bytes.size(), (whole.bit_count() + 7) / 8);
      const auto decoded = decompress_test::ReferenceUnshrink(sink.bytes);
      EXPECT_EQ(decoded.result, 0);
      EXPECT_EQ(decoded.bytes, sample.bytes);
    }
  }
}

TEST(ShrinkTest, RaceKeepsTheStreamItsWinnerWrites) {
  // Past the trial only the leader goes on; what the race reports and keeps
  // must be exactly what that policy writes alone, since the archive gets
  // one or the other.
  std::vector<uint8_t> bytes = Text(ShrinkRace::kTrialSize + 400000);
  std::vector<uint8_t> noise = RandomBytes(200000, 10, 3);
  bytes.insert(bytes.begin() + 500000, noise.begin(), noise.end());
  ShrinkRace race(ShrinkRace::AllPolicies(), nullptr, true);
  for (size_t at = 0; at < bytes.size(); at += 300000) {
    race.Feed(&bytes[at], std::min<size_t>(300000, bytes.size() - at));
  }
  race.Finish();
  VectorSink sink;
  BitWriter writer(&sink);
  ShrinkEncoder alone(&writer, race.best_policy());
  alone.Feed(bytes.data(), bytes.size());
  alone.Finish();
  ASSERT_TRUE(writer.Finish());
  EXPECT_EQ(alone.bit_count(), race.best_bits());
  EXPECT_EQ(race.TakeBestOutput(), sink.bytes);
  const auto decoded = decompress_test::ReferenceUnshrink(sink.bytes);
  EXPECT_EQ(decoded.result, 0);
  EXPECT_EQ(decoded.bytes, bytes);
}

TEST(ShrinkTest, EmptyInputGivesNoBytes) {
  VectorSink sink;
  BitWriter writer(&sink);
  ShrinkEncoder encoder(&writer);
  encoder.Finish();
  ASSERT_TRUE(writer.Finish());
  EXPECT_TRUE(sink.bytes.empty());
}

std::vector<uint8_t> Implode(const std::vector<uint8_t>& bytes,
                             const ImplodeVariant& variant,
                             const ImplodeEffort& effort, uint64_t* measured) {
  ImplodeAnalyzer analyzer({variant}, effort);
  analyzer.Feed(bytes.data(), bytes.size());
  analyzer.Finish();
  *measured = analyzer.plan(0).compressed_size;
  VectorSink sink;
  BitWriter writer(&sink);
  ImplodeEncoder encoder(analyzer.plan(0), effort, &writer);
  encoder.Feed(bytes.data(), bytes.size());
  encoder.Finish();
  EXPECT_TRUE(writer.Finish());
  return sink.bytes;
}

TEST(ImplodeTest, EveryVariantRoundTripsAndMeasuresExactly) {
  const ImplodeVariant variants[] = {
      {false, false}, {false, true}, {true, false}, {true, true}};
  ImplodeEffort fast;
  fast.match.chain_limit = 8;
  fast.parses_per_block = 1;
  fast.short_lengths = 4;
  fast.lazy_after_trial = true;
  ImplodeEffort thorough;
  thorough.parses_per_block = 3;
  thorough.short_lengths = 321;
  thorough.restarts = 4;  // whole entries parsed again from shaken counts
  for (const ImplodeEffort& effort : {fast, thorough}) {
    for (const Sample& sample : Samples()) {
      for (const ImplodeVariant& variant : variants) {
        uint64_t measured;
        std::vector<uint8_t> packed =
            Implode(sample.bytes, variant, effort, &measured);
        EXPECT_EQ(packed.size(), measured)
            << sample.name << " flags " << variant.Flags();
        const auto decoded = decompress_test::ReferenceExplode(
            packed, variant.Flags(),
            static_cast<uint32_t>(sample.bytes.size()));
        EXPECT_EQ(decoded.result, 0)
            << sample.name << " flags " << variant.Flags();
        EXPECT_EQ(decoded.bytes, sample.bytes)
            << sample.name << " flags " << variant.Flags();
      }
    }
  }
}

TEST(ImplodeTest, LazyStretchPastTheTrialRoundTrips) {
  // Longer than the trial, so that the parse changes method part way; the
  // writer replays what the analysis kept or parses again the same way. A
  // lone variant with a short trial turns lazy after the first block, with
  // two-byte matches looked for only where the variant sends them.
  std::vector<uint8_t> bytes = Text(ImplodeAnalyzer::kTrialSize + 300000);
  const struct {
    std::vector<ImplodeVariant> variants;
    uint64_t lone_trial;
    uint64_t lazy_from;
  } kCases[] = {
      {{{false, true}, {true, true}}, 0, ImplodeAnalyzer::kTrialSize},
      {{{false, true}, {true, true}},
       MatchFinder::kBlockSize,
       ImplodeAnalyzer::kTrialSize},
      {{{true, true}}, MatchFinder::kBlockSize, MatchFinder::kBlockSize},
      {{{true, false}}, MatchFinder::kBlockSize, MatchFinder::kBlockSize},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.variants.size() << " variants, "
                                    << "trial alone " << c.lone_trial);
    ImplodeEffort effort;
    effort.lazy_after_trial = true;
    effort.lone_trial = c.lone_trial;
    ImplodeAnalyzer analyzer(c.variants, effort);
    analyzer.Feed(bytes.data(), bytes.size());
    analyzer.Finish();
    size_t chosen = 0;
    for (size_t i = 1; i < analyzer.variant_count(); ++i) {
      if (analyzer.plan(i).compressed_size <
          analyzer.plan(chosen).compressed_size)
        chosen = i;
    }
    ImplodePlan plan = analyzer.plan(chosen);
    ASSERT_TRUE(plan.tokens);
    EXPECT_EQ(plan.lazy_from, c.lazy_from);
    for (bool replay : {true, false}) {
      ImplodePlan use = plan;
      if (!replay) use.tokens.reset();
      VectorSink sink;
      BitWriter writer(&sink);
      ImplodeEncoder encoder(use, effort, &writer);
      encoder.Feed(bytes.data(), bytes.size());
      encoder.Finish();
      ASSERT_TRUE(writer.Finish());
      EXPECT_EQ(sink.bytes.size(), plan.compressed_size)
          << (replay ? "replayed" : "parsed again");
      const auto decoded = decompress_test::ReferenceExplode(
          sink.bytes, plan.variant.Flags(),
          static_cast<uint32_t>(bytes.size()));
      EXPECT_EQ(decoded.result, 0);
      EXPECT_EQ(decoded.bytes, bytes);
    }
  }
}

TEST(ImplodeTest, WorkspaceKeepsNothingOfTheEntryBefore) {
  // The match finder keeps its tables from entry to entry; what an earlier
  // entry left there must never be found, so an entry packs the same after
  // any other as with a fresh workspace.
  std::vector<uint8_t> before = Text(700000);
  std::vector<uint8_t> after =
      Text(9000);  // the same words: matches to `before` would pay
  after.insert(after.begin(), 100, 0);
  ImplodeEffort effort;
  const ImplodeVariant variant{true, true};
  auto pack = [&](const std::vector<uint8_t>& bytes,
                  ImplodeWorkspace* workspace) {
    ImplodeAnalyzer analyzer({variant}, effort, workspace);
    analyzer.Feed(bytes.data(), bytes.size());
    analyzer.Finish();
    VectorSink sink;
    BitWriter writer(&sink);
    ImplodePlan plan = analyzer.plan(0);
    plan.tokens.reset();  // parse again, in the same workspace
    ImplodeEncoder encoder(plan, effort, &writer, workspace);
    encoder.Feed(bytes.data(), bytes.size());
    encoder.Finish();
    EXPECT_TRUE(writer.Finish());
    EXPECT_EQ(sink.bytes.size(), analyzer.plan(0).compressed_size);
    return sink.bytes;
  };
  ImplodeWorkspace fresh;
  std::vector<uint8_t> alone = pack(after, &fresh);
  ImplodeWorkspace reused;
  pack(before, &reused);
  EXPECT_EQ(pack(after, &reused), alone);
  const auto decoded = decompress_test::ReferenceExplode(
      alone, variant.Flags(), static_cast<uint32_t>(after.size()));
  EXPECT_EQ(decoded.result, 0);
  EXPECT_EQ(decoded.bytes, after);
}

TEST(ImplodeTest, LeadingZerosComeFromTheZeroHistory) {
  // The decoder's history starts as zeros, so zeros at the start can be
  // matched from the first byte on, reaching back before the data.
  std::vector<uint8_t> bytes(3000, 0);
  bytes.insert(bytes.end(), {1, 0, 0, 0, 2});
  for (const ImplodeVariant& variant :
       {ImplodeVariant{false, false}, ImplodeVariant{true, true}}) {
    uint64_t measured;
    std::vector<uint8_t> packed =
        Implode(bytes, variant, ImplodeEffort{}, &measured);
    const auto decoded = decompress_test::ReferenceExplode(
        packed, variant.Flags(), static_cast<uint32_t>(bytes.size()));
    EXPECT_EQ(decoded.result, 0);
    EXPECT_EQ(decoded.bytes, bytes);
    EXPECT_GT(decoded.history_reads, 0u);
  }
}

}  // namespace
}  // namespace compress

// The implode parsers, private to the encoder: one per variant, all fed
// from one match finder. Each block is parsed as a shortest path over its
// positions, priced by the code lengths the parse itself implies; past the
// trial the lower efforts parse lazily instead.
#ifndef VORDEX_COMPRESS_IMPLODE_PARSE_H_
#define VORDEX_COMPRESS_IMPLODE_PARSE_H_

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <memory>
#include <vector>

#include "compress/implode.h"
#include "compress/match_finder.h"

namespace compress {

// Whether `size` bytes packed to `packed` are nearly all runs and repeats
// (under 1/32 of their size), the kind of data whose start may be nothing
// like the rest.
inline bool PacksToLittle(uint64_t packed, uint64_t size) {
  return packed < size / 32;
}

class TokenSink {
 public:
  virtual void Literal(uint8_t byte) = 0;
  virtual void Match(int length, int distance) = 0;

 protected:
  ~TokenSink() = default;
};

// Counts tokens into a TokenStats.
class StatsSink final : public TokenSink {
 public:
  StatsSink(const ImplodeVariant& variant, TokenStats* stats)
      : min_(variant.MinMatch()), low_bits_(variant.LowBits()), stats_(stats) {}
  void Literal(uint8_t byte) override {
    ++stats_->literals[byte];
    ++stats_->literal_count;
  }
  void Match(int length, int distance) override {
    ++stats_->lengths[length - min_ < 63 ? length - min_ : 63];
    ++stats_->distances[(distance - 1) >> low_bits_];
    ++stats_->match_count;
  }

 private:
  int min_;
  int low_bits_;
  TokenStats* stats_;
};

// One variant's parse of the blocks the match finder hands out.
class VariantParser {
 public:
  VariantParser(const ImplodeVariant& variant, const ImplodeEffort& effort,
                TokenSink* sink);

  // Counts into `stats` what a quick one-step lazy parse of the block would
  // send; the parser's own state does not change.
  void Estimate(const uint8_t* bytes, const MatchList& matches, size_t n,
                TokenStats* stats);
  // An estimate of the block about to be parsed, made by the caller, that
  // ParseBlock may use instead of making its own.
  void SetEstimate(const TokenStats& stats) {
    estimate_ = stats;
    have_estimate_ = true;
  }
  // The cheapest path through the block with the costs learnt so far, sent
  // to the sink.
  void ParseBlock(const uint8_t* bytes, const MatchList& matches, size_t n);
  // A block that is the whole entry is parsed again and again with the
  // costs of the trees its last parse implies, and the parse that packs
  // smallest is kept. The first parse returns the entry's size with it, so
  // that variants can be compared before the others are made; finishing
  // makes the others and sends the best.
  uint64_t FirstWholeParse(const uint8_t* bytes, const MatchList& matches,
                           size_t n);
  void FinishWholeParse(const uint8_t* bytes, const MatchList& matches,
                        size_t n);
  // After FinishWholeParse: the plan of what was sent, trees shaped.
  const ImplodePlan* whole_plan() const {
    return have_whole_plan_ ? &whole_plan_ : nullptr;
  }
  // The lazy way on, searching only where it needs to, up to the end of the
  // ready positions (all of them `at_end`).
  void ParseLazy(MatchFinder& finder, bool at_end);

 private:
  struct Choice {
    int length = 0;
    int distance = 0;
    int64_t saving = 0;  // bits saved over sending the bytes as literals
  };

  void Prepare(const uint8_t* bytes, size_t n);
  void WholeParse(const uint8_t* bytes, const MatchList& matches, size_t n);
  void StartCosts(const uint8_t* bytes, size_t n);
  void SetCosts(const TokenStats& stats);
  void SetCosts(const ImplodePlan& plan);
  uint32_t DistanceCost(int distance) const {
    return distance_cost_[(distance - 1) >> low_bits_];
  }
  Choice Best(const uint16_t* length, const uint16_t* distance, int count,
              int distance_pair, const uint8_t* bytes, int64_t left) const;
  Choice BestAt(const MatchList& matches, size_t i, const uint8_t* bytes,
                int64_t left) const;
  void FindPath(const uint8_t* bytes, const MatchList& matches, size_t n);
  void Replay(const uint8_t* bytes, const std::vector<uint32_t>& path,
              TokenSink* sink) const;

  ImplodeVariant variant_;
  int min_, max_, dictionary_, low_bits_, parses_, nice_, short_lengths_,
      restarts_;
  TokenSink* sink_;
  bool costs_ready_ = false;
  bool have_estimate_ = false;
  TokenStats estimate_;
  TokenStats learnt_;
  uint32_t literal_cost_[256];
  uint32_t length_cost_[kLongestMatch + 1];
  uint32_t distance_cost_[64];
  std::vector<uint32_t> cost_;
  std::vector<uint32_t>
      step_;  // length << 16 | distance of the step into each position
  // The steps of a path, each length << 16 | distance, in order.
  std::vector<uint32_t> path_;
  std::vector<uint32_t> best_path_;
  uint64_t whole_best_ = UINT64_MAX;
  TokenStats whole_stats_;  // the counts of the best whole parse
  ImplodePlan whole_plan_;
  bool have_whole_plan_ = false;
  int whole_parses_ = 0;
  int64_t next_price_update_ = 0;
  bool have_ahead_ = false;
  int64_t misses_ = 0;  // bytes the lazy parse sent as literals in a row
  int64_t ahead_position_ = 0;
  Choice ahead_;
};

// Drives the variants' parsers over one entry.
class ImplodeParser {
 public:
  // Parsing turns lazy, where the effort asks for it, at the first block
  // boundary from `lazy_from` on where one variant is left.
  ImplodeParser(const std::vector<ImplodeVariant>& variants,
                const ImplodeEffort& effort,
                const std::vector<TokenSink*>& sinks,
                ImplodeWorkspace* workspace,
                uint64_t lazy_from = ImplodeAnalyzer::kTrialSize);
  void Feed(const uint8_t* data, size_t size);
  void Finish() { Process(true); }
  // Positions parsed so far.
  uint64_t parsed() const { return parsed_; }
  // Where the lazy parse began, or UINT64_MAX.
  uint64_t lazy_began() const { return lazy_began_; }
  // Whether the variant at `index` is still parsed.
  bool live(size_t index) const { return parsers_[index] != nullptr; }
  // The plan of a variant parsed whole, when there is one.
  const ImplodePlan* whole_plan(size_t index) const {
    return parsers_[index] ? parsers_[index]->whole_plan() : nullptr;
  }
  // Stops parsing the variant at `index`.
  void Drop(size_t index);
  // Called after each block.
  std::function<void()> on_block;

 private:
  void Process(bool at_end);
  void DropByEstimate(const uint8_t* bytes, size_t n, bool whole);
  void ParseWhole(const uint8_t* bytes, size_t n);

  std::vector<ImplodeVariant> variants_;
  ImplodeEffort effort_;
  ImplodeWorkspace* workspace_;
  std::vector<std::unique_ptr<VariantParser>> parsers_;
  size_t live_count_ = 0;
  bool estimated_ = false;
  uint64_t parsed_ = 0;
  uint64_t lazy_from_;
  uint64_t lazy_began_ = UINT64_MAX;
};

}  // namespace compress

#endif  // VORDEX_COMPRESS_IMPLODE_PARSE_H_

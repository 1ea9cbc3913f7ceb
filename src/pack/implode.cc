// Parsing is a shortest-path search over each block of the input: every
// position can be left by a literal or by a match of any length up to the
// longest found there, and each step costs the bits it would take with the
// trees learnt from the blocks before (and, with more than one parse per
// block, from a first parse of the block itself). Matches longer than the
// nice length are taken whole, which keeps long runs linear.
#include "pack/implode.h"

#include <assert.h>
#include <string.h>

#include <algorithm>
#include <functional>

#include "pack/code_lengths.h"

namespace pack {

void TokenStats::Add(const TokenStats& other) {
  for (int i = 0; i < 256; ++i) literals[i] += other.literals[i];
  for (int i = 0; i < 64; ++i) {
    lengths[i] += other.lengths[i];
    distances[i] += other.distances[i];
  }
  literal_count += other.literal_count;
  match_count += other.match_count;
}

class TokenSink {
 public:
  virtual void Literal(uint8_t byte) = 0;
  virtual void Match(int length, int distance) = 0;

 protected:
  ~TokenSink() = default;
};

namespace {

constexpr uint32_t kInfinite = UINT32_MAX;
constexpr uint32_t kMatchMark = 0x80000000u;
// How strongly the counts seen so far shape the prices.
constexpr uint64_t kSharpness = 4;

class StatsSink final : public TokenSink {
 public:
  StatsSink(const ImplodeVariant& variant, TokenStats* stats)
      : min_(variant.MinMatch()), low_bits_(variant.LowBits()), stats_(stats) {}
  void Literal(uint8_t byte) override {
    ++stats_->literals[byte];
    ++stats_->literal_count;
  }
  void Match(int length, int distance) override {
    ++stats_->lengths[std::min(length - min_, 63)];
    ++stats_->distances[(distance - 1) >> low_bits_];
    ++stats_->match_count;
  }

 private:
  int min_;
  int low_bits_;
  TokenStats* stats_;
};

// Counts the tokens and, while they fit the budget, keeps them, so that the
// second run over the entry can write them without parsing again.
class RecordingSink final : public TokenSink {
 public:
  RecordingSink(const ImplodeVariant& variant, TokenStats* stats)
      : counter_(variant, stats), tokens_(std::make_shared<std::vector<uint32_t>>()) {}
  void Literal(uint8_t byte) override {
    counter_.Literal(byte);
    Keep(byte);
  }
  void Match(int length, int distance) override {
    counter_.Match(length, distance);
    Keep(kMatchMark | (static_cast<uint32_t>(length) << 16) | static_cast<uint32_t>(distance));
  }
  // The tokens, or null when there were too many to keep.
  std::shared_ptr<const std::vector<uint32_t>> tokens() const { return tokens_; }

 private:
  static constexpr size_t kBudget = 16u << 20;  // tokens, four bytes each
  void Keep(uint32_t token) {
    if (!tokens_) return;
    if (tokens_->size() == kBudget) {
      tokens_.reset();
      return;
    }
    tokens_->push_back(token);
  }
  StatsSink counter_;
  std::shared_ptr<std::vector<uint32_t>> tokens_;
};

}  // namespace

// One variant's parse of the blocks the match finder hands out.
class VariantParser {
 public:
  VariantParser(const ImplodeVariant& variant, const ImplodeEffort& effort, TokenSink* sink)
      : variant_(variant),
        min_(variant.MinMatch()),
        max_(variant.MaxMatch()),
        dictionary_(variant.Dictionary()),
        low_bits_(variant.LowBits()),
        parses_(std::max(1, effort.parses_per_block)),
        nice_(effort.match.nice_length),
        short_lengths_(effort.short_lengths),
        sink_(sink) {}

  // The fast way on, for the stretch after the trial at the lower efforts:
  // at each position the candidate that saves the most bits over literals,
  // unless the next position offers more (one step of lazy evaluation).
  // Decisions depend only on the bytes, so both runs over an entry agree.
  void ParseLazy(MatchFinder& finder, bool at_end) {
    int64_t stop = at_end ? finder.end_position() : finder.end_position() - (kLongestMatch + 2);
    int64_t position = finder.next_position();
    StatsSink counter(variant_, &learnt_);
    while (position < stop) {
      if (position >= next_price_update_) {
        SetCosts(learnt_);
        next_price_update_ = position + static_cast<int64_t>(MatchFinder::kBlockSize);
      }
      const uint8_t* bytes = finder.BytesAt(position);
      Choice here = have_ahead_ && ahead_position_ == position
                        ? ahead_
                        : Best(finder.SearchAt(position), bytes, finder.end_position() - position);
      have_ahead_ = false;
      if (here.saving > 0 && here.length < nice_ && position + 1 < finder.end_position()) {
        ahead_ = Best(finder.SearchAt(position + 1), bytes + 1, finder.end_position() - position - 1);
        ahead_position_ = position + 1;
        have_ahead_ = true;
        if (ahead_.saving > here.saving) here.saving = 0;
      }
      if (here.saving <= 0) {
        counter.Literal(bytes[0]);
        sink_->Literal(bytes[0]);
        position += 1;
      } else {
        counter.Match(here.length, here.distance);
        sink_->Match(here.length, here.distance);
        position += here.length;
      }
      finder.MoveTo(position);
    }
  }

  void ParseBlock(const uint8_t* bytes, const MatchInfo* info, size_t n) {
    if (!costs_ready_) StartCosts(bytes, n);
    cost_.resize(n + 1);
    step_length_.resize(n + 1);
    step_distance_.resize(n + 1);
    for (int parse = 0; parse < parses_; ++parse) {
      FindPath(bytes, info, n);
      if (parse + 1 < parses_) {
        TokenStats trial = learnt_;
        StatsSink counter(variant_, &trial);
        Replay(bytes, n, &counter);
        SetCosts(trial);
      }
    }
    StatsSink counter(variant_, &learnt_);
    Replay(bytes, n, &counter);
    Replay(bytes, n, sink_);
    SetCosts(learnt_);
  }

 private:
  // Before anything is learnt: literals priced by the first block's byte
  // counts, lengths falling off with their size, distances all alike.
  void StartCosts(const uint8_t* bytes, size_t n) {
    TokenStats guess;
    for (size_t i = 0; i < n; ++i) ++guess.literals[bytes[i]];
    for (int s = 0; s < 64; ++s) {
      guess.lengths[s] = 4096 / ((s + 1) * (s + 1));
      guess.distances[s] = 16;
    }
    SetCosts(guess);
    costs_ready_ = true;
  }

  // Prices every symbol by the code length it would get from these counts.
  // The counts are smoothed so that a symbol not seen yet stays affordable.
  void SetCosts(const TokenStats& stats) {
    uint64_t weights[256];
    uint8_t lengths[256];
    if (variant_.literal_tree) {
      for (int i = 0; i < 256; ++i) weights[i] = kSharpness * stats.literals[i] + 1;
      LimitedCodeLengths(weights, 256, kMaxCodeLength, lengths);
      for (int i = 0; i < 256; ++i) literal_cost_[i] = 1 + lengths[i];
    } else {
      for (int i = 0; i < 256; ++i) literal_cost_[i] = 9;
    }
    for (int i = 0; i < 64; ++i) weights[i] = kSharpness * stats.lengths[i] + 1;
    LimitedCodeLengths(weights, 64, kMaxCodeLength, lengths);
    for (int l = min_; l <= max_; ++l) {
      int symbol = std::min(l - min_, 63);
      length_cost_[l] = 1 + lengths[symbol] + (symbol == 63 ? 8 : 0);  // flag bit included
    }
    for (int i = 0; i < 64; ++i) weights[i] = kSharpness * stats.distances[i] + 1;
    LimitedCodeLengths(weights, 64, kMaxCodeLength, lengths);
    for (int i = 0; i < 64; ++i) distance_cost_[i] = static_cast<uint32_t>(low_bits_) + lengths[i];
  }

  struct Choice {
    int length = 0;
    int distance = 0;
    int64_t saving = 0;  // bits saved over sending the bytes as literals
  };

  Choice Best(const MatchInfo& m, const uint8_t* bytes, int64_t left) const {
    Choice best;
    int room = static_cast<int>(std::min<int64_t>(left, max_));
    int64_t literal_bits = 0;
    int covered = 0;
    auto consider = [&](int length, int distance) {
      for (; covered < length; ++covered) literal_bits += literal_cost_[bytes[covered]];
      int64_t saving = literal_bits - DistanceCost(distance) - length_cost_[length];
      if (saving > best.saving) best = {length, distance, saving};
    };
    if (min_ == 2 && room >= 2 && m.distance_pair != 0 && m.distance_pair <= dictionary_) {
      consider(2, m.distance_pair);
    }
    for (int k = 0; k < kMatchCandidates && m.length[k] != 0; ++k) {
      if (m.distance[k] > dictionary_) break;
      int length = std::min<int>(m.length[k], room);
      if (length >= min_) consider(length, m.distance[k]);
      if (length == room) break;
    }
    return best;
  }

  uint32_t DistanceCost(int distance) const {
    return distance_cost_[(distance - 1) >> low_bits_];
  }

  void Relax(size_t to, uint32_t cost, int length, int distance) {
    if (cost < cost_[to]) {
      cost_[to] = cost;
      step_length_[to] = static_cast<uint16_t>(length);
      step_distance_[to] = static_cast<uint16_t>(distance);
    }
  }

  void FindPath(const uint8_t* bytes, const MatchInfo* info, size_t n) {
    std::fill(cost_.begin(), cost_.end(), kInfinite);
    cost_[0] = 0;
    for (size_t i = 0; i < n; ++i) {
      uint32_t here = cost_[i];
      Relax(i + 1, here + literal_cost_[bytes[i]], 1, 0);
      const MatchInfo& m = info[i];
      int room = static_cast<int>(std::min<size_t>(n - i, static_cast<size_t>(max_)));
      if (min_ == 2 && room >= 2 && m.distance_pair != 0 && m.distance_pair <= dictionary_) {
        Relax(i + 2, here + DistanceCost(m.distance_pair) + length_cost_[2], 2, m.distance_pair);
      }
      // The candidates this dictionary reaches, cut to the room left.
      int lengths[kMatchCandidates], distances[kMatchCandidates], count = 0;
      for (int k = 0; k < kMatchCandidates && m.length[k] != 0; ++k) {
        if (m.distance[k] > dictionary_) break;
        lengths[count] = std::min<int>(m.length[k], room);
        distances[count] = m.distance[k];
        ++count;
        if (lengths[count - 1] == room) break;
      }
      if (count == 0 || lengths[count - 1] < min_) continue;
      int longest = lengths[count - 1];
      if (longest >= nice_) {
        int distance = distances[count - 1];
        Relax(i + longest, here + DistanceCost(distance) + length_cost_[longest], longest, distance);
        continue;
      }
      // Every length of a match is a way on. The first few are tried one by
      // one, each with the nearest candidate that reaches it; past them only
      // each candidate's full length, since the positions inside a match
      // offer their own matches.
      int k = 0;
      int last_short = min_ + short_lengths_ - 1;
      for (int l = min_; l <= std::min(last_short, longest); ++l) {
        while (lengths[k] < l) ++k;
        Relax(i + l, here + DistanceCost(distances[k]) + length_cost_[l], l, distances[k]);
      }
      for (k = 0; k < count; ++k) {
        int l = lengths[k];
        if (l > last_short) Relax(i + l, here + DistanceCost(distances[k]) + length_cost_[l], l, distances[k]);
      }
    }
    // Walk back from the end, then keep the steps in forward order.
    path_.clear();
    for (size_t j = n; j > 0; j -= step_length_[j]) path_.push_back(j);
    std::reverse(path_.begin(), path_.end());
  }

  void Replay(const uint8_t* bytes, size_t n, TokenSink* sink) const {
    (void)n;
    size_t at = 0;
    for (size_t end : path_) {
      int length = step_length_[end];
      if (length == 1) {
        sink->Literal(bytes[at]);
      } else {
        sink->Match(length, step_distance_[end]);
      }
      at = end;
    }
  }

  ImplodeVariant variant_;
  int min_, max_, dictionary_, low_bits_, parses_, nice_, short_lengths_;
  TokenSink* sink_;
  bool costs_ready_ = false;
  TokenStats learnt_;
  uint32_t literal_cost_[256];
  uint32_t length_cost_[kLongestMatch + 1];
  uint32_t distance_cost_[64];
  std::vector<uint32_t> cost_;
  std::vector<uint16_t> step_length_;
  std::vector<uint16_t> step_distance_;
  std::vector<size_t> path_;
  int64_t next_price_update_ = 0;
  bool have_ahead_ = false;
  int64_t ahead_position_ = 0;
  Choice ahead_;
};

class ImplodeParser {
 public:
  ImplodeParser(const std::vector<ImplodeVariant>& variants, const ImplodeEffort& effort,
                const std::vector<TokenSink*>& sinks)
      : finder_(effort.match),
        info_(),
        lazy_from_(effort.lazy_after_trial ? ImplodeAnalyzer::kTrialSize : UINT64_MAX) {
    for (size_t i = 0; i < variants.size(); ++i) {
      parsers_.push_back(std::make_unique<VariantParser>(variants[i], effort, sinks[i]));
    }
  }
  void Feed(const uint8_t* data, size_t size) {
    while (size > 0) {
      size_t n = finder_.Append(data, size);
      data += n;
      size -= n;
      Process(false);
    }
  }
  void Finish() { Process(true); }
  // Positions parsed so far.
  uint64_t parsed() const { return parsed_; }
  // Stops parsing every variant but the one at `index`.
  void KeepOnly(size_t index) {
    std::unique_ptr<VariantParser> kept = std::move(parsers_[index]);
    parsers_.clear();
    parsers_.push_back(std::move(kept));
  }

 private:
  // Blocks start at multiples of the block size whatever pieces the input
  // arrives in, so that both runs over an entry parse the same blocks.
  void Process(bool at_end) {
    for (;;) {
      if (parsed_ >= lazy_from_ && parsers_.size() == 1) {
        parsers_[0]->ParseLazy(finder_, at_end);
        return;
      }
      size_t ready = finder_.ReadyCount(at_end);
      if (ready == 0 || (!at_end && ready < MatchFinder::kBlockSize)) return;
      size_t count = std::min(ready, MatchFinder::kBlockSize);
      if (info_.size() < count) info_.resize(count);
      const uint8_t* bytes;
      finder_.FindNext(count, info_.data(), &bytes);
      for (auto& parser : parsers_) parser->ParseBlock(bytes, info_.data(), count);
      parsed_ += count;
      if (on_block_) on_block_();
    }
  }

 public:
  std::function<void()> on_block_;

 private:
  uint64_t parsed_ = 0;

  MatchFinder finder_;
  std::vector<MatchInfo> info_;
  std::vector<std::unique_ptr<VariantParser>> parsers_;
  uint64_t lazy_from_;
};

namespace {

// Lengths by package-merge alone, without the search for cheaper runs: close
// to the final size and far quicker, for comparing variants.
uint64_t QuickTree(const uint64_t* counts, int count, uint8_t* lengths) {
  LimitedCodeLengths(counts, count, kMaxCodeLength, lengths);
  uint64_t bits = 8 * DescriptionSize(lengths, count);
  for (int s = 0; s < count; ++s) bits += counts[s] * lengths[s];
  return bits;
}

}  // namespace

ImplodePlan PlanFor(const ImplodeVariant& variant, const TokenStats& stats) {
  return PlanFor(variant, stats, false);
}

ImplodePlan PlanFor(const ImplodeVariant& variant, const TokenStats& stats, bool quick) {
  auto choose = quick ? QuickTree : ChooseTree;
  ImplodePlan plan;
  plan.variant = variant;
  uint64_t description_bytes = 0;
  uint64_t data_bits = stats.literal_count + stats.match_count;  // the flag bits
  if (variant.literal_tree) {
    uint64_t bits = choose(stats.literals, 256, plan.literal_lengths);
    uint64_t size = DescriptionSize(plan.literal_lengths, 256);
    description_bytes += size;
    data_bits += bits - 8 * size;
  } else {
    data_bits += 8 * stats.literal_count;
  }
  uint64_t bits = choose(stats.lengths, 64, plan.length_lengths);
  uint64_t size = DescriptionSize(plan.length_lengths, 64);
  description_bytes += size;
  data_bits += bits - 8 * size;
  bits = choose(stats.distances, 64, plan.distance_lengths);
  size = DescriptionSize(plan.distance_lengths, 64);
  description_bytes += size;
  data_bits += bits - 8 * size;
  data_bits += stats.match_count * static_cast<uint64_t>(variant.LowBits());
  data_bits += 8 * stats.lengths[63];  // the extra length byte
  plan.compressed_size = description_bytes + (data_bits + 7) / 8;
  return plan;
}

struct ImplodeAnalyzer::Sinks {
  std::vector<std::unique_ptr<RecordingSink>> list;
};

ImplodeAnalyzer::ImplodeAnalyzer(const std::vector<ImplodeVariant>& variants,
                                 const ImplodeEffort& effort)
    : variants_(variants), sinks_(std::make_unique<Sinks>()) {
  std::vector<TokenSink*> sinks;
  for (const ImplodeVariant& variant : variants_) {
    stats_.push_back(std::make_unique<TokenStats>());
    sinks_->list.push_back(std::make_unique<RecordingSink>(variant, stats_.back().get()));
    sinks.push_back(sinks_->list.back().get());
  }
  parser_ = std::make_unique<ImplodeParser>(variants_, effort, sinks);
  // Past the first stretch of the input only the variant that did best on it
  // goes on: the others would cost a parse each for what is rarely a gain.
  parser_->on_block_ = [this] {
    if (chosen_ >= 0 || variants_.size() < 2 || parser_->parsed() < kTrialSize) return;
    uint64_t best = UINT64_MAX;
    for (size_t i = 0; i < variants_.size(); ++i) {
      uint64_t size = PlanFor(variants_[i], *stats_[i], true).compressed_size;
      if (size < best) {
        best = size;
        chosen_ = static_cast<int>(i);
      }
    }
    parser_->KeepOnly(static_cast<size_t>(chosen_));
    for (size_t i = 0; i < sinks_->list.size(); ++i) {
      if (static_cast<int>(i) != chosen_) sinks_->list[i].reset();
    }
  };
}

ImplodeAnalyzer::~ImplodeAnalyzer() = default;

void ImplodeAnalyzer::Feed(const uint8_t* data, size_t size) { parser_->Feed(data, size); }

void ImplodeAnalyzer::Finish() {
  parser_->Finish();
  // Variants are compared by their quick sizes; only the best gets its trees
  // fully worked out. The others keep their quick (slightly larger) sizes.
  plans_.clear();
  size_t best = 0;
  for (size_t i = 0; i < variants_.size(); ++i) {
    plans_.push_back(PlanFor(variants_[i], *stats_[i], true));
    if (chosen_ >= 0 && static_cast<int>(i) != chosen_) plans_.back().compressed_size = UINT64_MAX;
    if (plans_[i].compressed_size < plans_[best].compressed_size) best = i;
  }
  if (!plans_.empty()) {
    ImplodePlan full = PlanFor(variants_[best], *stats_[best], false);
    if (full.compressed_size <= plans_[best].compressed_size) plans_[best] = full;
    if (sinks_->list[best]) plans_[best].tokens = sinks_->list[best]->tokens();
    // Only the best variant can be written: the others have no tokens kept
    // and their trees are the quick ones, which is fine for the encoder.
  }
}

struct ImplodeEncoder::Emitter final : TokenSink {
  Emitter(const ImplodePlan& p, BitWriter* writer) : plan(p), out(writer) {
    AssignCodes(256, plan.literal_lengths, literal_codes);
    AssignCodes(64, plan.length_lengths, length_codes);
    AssignCodes(64, plan.distance_lengths, distance_codes);
  }
  void Literal(uint8_t byte) override {
    out->Put(1, 1);
    if (plan.variant.literal_tree) {
      out->Put(literal_codes[byte], plan.literal_lengths[byte]);
    } else {
      out->Put(byte, 8);
    }
  }
  void Match(int length, int distance) override {
    int low_bits = plan.variant.LowBits();
    out->Put(0, 1);
    out->Put(static_cast<uint32_t>(distance - 1) & ((1u << low_bits) - 1), low_bits);
    int symbol = (distance - 1) >> low_bits;
    out->Put(distance_codes[symbol], plan.distance_lengths[symbol]);
    int length_symbol = std::min(length - plan.variant.MinMatch(), 63);
    out->Put(length_codes[length_symbol], plan.length_lengths[length_symbol]);
    if (length_symbol == 63) out->Put(static_cast<uint32_t>(length - plan.variant.MinMatch() - 63), 8);
  }

  ImplodePlan plan;
  BitWriter* out;
  uint16_t literal_codes[256];
  uint16_t length_codes[64];
  uint16_t distance_codes[64];
};

ImplodeEncoder::ImplodeEncoder(const ImplodePlan& plan, const ImplodeEffort& effort, BitWriter* out)
    : emitter_(std::make_unique<Emitter>(plan, out)) {
  // The trees go first, byte by byte, in the order the decoder reads them.
  if (plan.variant.literal_tree) {
    std::vector<uint8_t> bytes = DescribeTree(plan.literal_lengths, 256);
    out->PutBytes(bytes.data(), bytes.size());
  }
  std::vector<uint8_t> bytes = DescribeTree(plan.length_lengths, 64);
  out->PutBytes(bytes.data(), bytes.size());
  bytes = DescribeTree(plan.distance_lengths, 64);
  out->PutBytes(bytes.data(), bytes.size());
  if (!plan.tokens) {
    parser_ = std::make_unique<ImplodeParser>(std::vector<ImplodeVariant>{plan.variant}, effort,
                                              std::vector<TokenSink*>{emitter_.get()});
  }
}

ImplodeEncoder::~ImplodeEncoder() = default;

void ImplodeEncoder::Feed(const uint8_t* data, size_t size) {
  if (parser_) parser_->Feed(data, size);
}

void ImplodeEncoder::Finish() {
  if (parser_) {
    parser_->Finish();
    return;
  }
  for (uint32_t token : *emitter_->plan.tokens) {
    if (token & kMatchMark) {
      emitter_->Match(static_cast<int>((token & ~kMatchMark) >> 16), static_cast<int>(token & 0xFFFF));
    } else {
      emitter_->Literal(static_cast<uint8_t>(token));
    }
  }
}

}  // namespace pack

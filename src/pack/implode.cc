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
        sink_(sink) {}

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

  void SetCosts(const TokenStats& stats) {
    uint64_t weights[256];
    uint8_t lengths[256];
    if (variant_.literal_tree) {
      for (int i = 0; i < 256; ++i) weights[i] = 2 * stats.literals[i] + 1;
      LimitedCodeLengths(weights, 256, kMaxCodeLength, lengths);
      for (int i = 0; i < 256; ++i) literal_cost_[i] = 1 + lengths[i];
    } else {
      for (int i = 0; i < 256; ++i) literal_cost_[i] = 9;
    }
    for (int i = 0; i < 64; ++i) weights[i] = 2 * stats.lengths[i] + 1;
    LimitedCodeLengths(weights, 64, kMaxCodeLength, lengths);
    for (int l = min_; l <= max_; ++l) {
      int symbol = std::min(l - min_, 63);
      length_cost_[l] = 1 + lengths[symbol] + (symbol == 63 ? 8 : 0);  // flag bit included
    }
    for (int i = 0; i < 64; ++i) weights[i] = 2 * stats.distances[i] + 1;
    LimitedCodeLengths(weights, 64, kMaxCodeLength, lengths);
    for (int i = 0; i < 64; ++i) distance_cost_[i] = static_cast<uint32_t>(low_bits_) + lengths[i];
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
      int near_length = std::min<int>(m.length_small, room);
      int far_length = variant_.large_dictionary ? std::min<int>(m.length_large, room) : 0;
      if (far_length <= near_length) far_length = 0;
      int longest = std::max(near_length, far_length);
      if (longest < min_) continue;
      if (longest >= nice_) {
        int distance = far_length ? m.distance_large : m.distance_small;
        Relax(i + longest, here + DistanceCost(distance) + length_cost_[longest], longest, distance);
        continue;
      }
      if (near_length >= min_) {
        uint32_t base = here + DistanceCost(m.distance_small);
        for (int l = min_; l <= near_length; ++l) {
          Relax(i + l, base + length_cost_[l], l, m.distance_small);
        }
      }
      if (far_length) {
        uint32_t base = here + DistanceCost(m.distance_large);
        for (int l = std::max(min_, near_length + 1); l <= far_length; ++l) {
          Relax(i + l, base + length_cost_[l], l, m.distance_large);
        }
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
  int min_, max_, dictionary_, low_bits_, parses_, nice_;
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
};

class ImplodeParser {
 public:
  ImplodeParser(const std::vector<ImplodeVariant>& variants, const ImplodeEffort& effort,
                const std::vector<TokenSink*>& sinks)
      : finder_(effort.match), info_(MatchFinder::kBlockSize) {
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

 private:
  // Blocks start at multiples of the block size whatever pieces the input
  // arrives in, so that both runs over an entry parse the same blocks.
  void Process(bool at_end) {
    for (;;) {
      size_t ready = finder_.ReadyCount(at_end);
      if (ready == 0 || (!at_end && ready < MatchFinder::kBlockSize)) return;
      size_t count = std::min(ready, MatchFinder::kBlockSize);
      const uint8_t* bytes;
      finder_.FindNext(count, info_.data(), &bytes);
      for (auto& parser : parsers_) parser->ParseBlock(bytes, info_.data(), count);
    }
  }

  MatchFinder finder_;
  std::vector<MatchInfo> info_;
  std::vector<std::unique_ptr<VariantParser>> parsers_;
};

ImplodePlan PlanFor(const ImplodeVariant& variant, const TokenStats& stats) {
  ImplodePlan plan;
  plan.variant = variant;
  uint64_t description_bytes = 0;
  uint64_t data_bits = stats.literal_count + stats.match_count;  // the flag bits
  if (variant.literal_tree) {
    uint64_t bits = ChooseTree(stats.literals, 256, plan.literal_lengths);
    uint64_t size = DescriptionSize(plan.literal_lengths, 256);
    description_bytes += size;
    data_bits += bits - 8 * size;
  } else {
    data_bits += 8 * stats.literal_count;
  }
  uint64_t bits = ChooseTree(stats.lengths, 64, plan.length_lengths);
  uint64_t size = DescriptionSize(plan.length_lengths, 64);
  description_bytes += size;
  data_bits += bits - 8 * size;
  bits = ChooseTree(stats.distances, 64, plan.distance_lengths);
  size = DescriptionSize(plan.distance_lengths, 64);
  description_bytes += size;
  data_bits += bits - 8 * size;
  data_bits += stats.match_count * static_cast<uint64_t>(variant.LowBits());
  data_bits += 8 * stats.lengths[63];  // the extra length byte
  plan.compressed_size = description_bytes + (data_bits + 7) / 8;
  return plan;
}

struct ImplodeAnalyzer::Sinks {
  std::vector<std::unique_ptr<StatsSink>> list;
};

ImplodeAnalyzer::ImplodeAnalyzer(const std::vector<ImplodeVariant>& variants,
                                 const ImplodeEffort& effort)
    : variants_(variants), sinks_(std::make_unique<Sinks>()) {
  std::vector<TokenSink*> sinks;
  for (const ImplodeVariant& variant : variants_) {
    stats_.push_back(std::make_unique<TokenStats>());
    sinks_->list.push_back(std::make_unique<StatsSink>(variant, stats_.back().get()));
    sinks.push_back(sinks_->list.back().get());
  }
  parser_ = std::make_unique<ImplodeParser>(variants_, effort, sinks);
}

ImplodeAnalyzer::~ImplodeAnalyzer() = default;

void ImplodeAnalyzer::Feed(const uint8_t* data, size_t size) { parser_->Feed(data, size); }

void ImplodeAnalyzer::Finish() {
  parser_->Finish();
  plans_.clear();
  for (size_t i = 0; i < variants_.size(); ++i) plans_.push_back(PlanFor(variants_[i], *stats_[i]));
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
  parser_ = std::make_unique<ImplodeParser>(std::vector<ImplodeVariant>{plan.variant}, effort,
                                            std::vector<TokenSink*>{emitter_.get()});
}

ImplodeEncoder::~ImplodeEncoder() = default;

void ImplodeEncoder::Feed(const uint8_t* data, size_t size) { parser_->Feed(data, size); }

void ImplodeEncoder::Finish() { parser_->Finish(); }

}  // namespace pack

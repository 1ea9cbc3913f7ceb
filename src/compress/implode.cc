// The analysis keeps the tokens of every variant it parses, so that the
// chosen one is written without a second parse. Variants are compared on
// unshaped trees, which are quick to build; those that come close get their
// trees shaped before the final choice.
#include "compress/implode.h"

#include <algorithm>

#include "compress/code_lengths.h"
#include "compress/implode_parse.h"

namespace compress {

void TokenStats::Add(const TokenStats& other) {
  for (int i = 0; i < 256; ++i) literals[i] += other.literals[i];
  for (int i = 0; i < 64; ++i) {
    lengths[i] += other.lengths[i];
    distances[i] += other.distances[i];
  }
  literal_count += other.literal_count;
  match_count += other.match_count;
}

namespace {

constexpr uint32_t kMatchMark = 0x80000000u;
// Variants whose quick size is within 1/kShapeWithin of the best get their
// trees shaped before the final comparison.
constexpr uint64_t kShapeWithin = 16;
// Past the trial, a variant more than 1/kTrailingShare larger than the best
// is parsed no further.
constexpr uint64_t kTrailingShare = 16;
// Past this much input only the best variant goes on, whatever the data.
constexpr uint64_t kSeveralUntil = 1 << 20;

// Counts the tokens and, while they fit the budget, keeps them, so that the
// second run over the entry can write them without parsing again.
class RecordingSink final : public TokenSink {
 public:
  RecordingSink(const ImplodeVariant& variant, TokenStats* stats)
      : counter_(variant, stats),
        tokens_(std::make_shared<std::vector<uint32_t>>()) {}
  void Literal(uint8_t byte) override {
    counter_.Literal(byte);
    Keep(byte);
  }
  void Match(int length, int distance) override {
    counter_.Match(length, distance);
    Keep(kMatchMark | (static_cast<uint32_t>(length) << 16) |
         static_cast<uint32_t>(distance));
  }
  // The tokens, or null when there were too many to keep.
  std::shared_ptr<const std::vector<uint32_t>> tokens() const {
    return tokens_;
  }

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

ImplodeWorkspace::ImplodeWorkspace() = default;
ImplodeWorkspace::~ImplodeWorkspace() = default;

namespace {

// Unshaped lengths: close to the final size and far quicker, for comparing
// variants.
uint64_t QuickTree(const uint64_t* counts, int count, uint8_t* lengths) {
  QuickCodeLengths(counts, count, lengths);
  return TreeBits(counts, count, lengths);
}

}  // namespace

ImplodePlan PlanFor(const ImplodeVariant& variant, const TokenStats& stats) {
  return PlanFor(variant, stats, false);
}

ImplodePlan PlanFor(const ImplodeVariant& variant, const TokenStats& stats,
                    bool quick) {
  auto choose = quick ? QuickTree : ChooseTree;
  ImplodePlan plan;
  plan.variant = variant;
  uint64_t description_bytes = 0;
  uint64_t data_bits =
      stats.literal_count + stats.match_count;  // the flag bits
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
                                 const ImplodeEffort& effort,
                                 ImplodeWorkspace* workspace)
    : variants_(variants), sinks_(std::make_unique<Sinks>()) {
  if (workspace == nullptr) {
    own_workspace_ = std::make_unique<ImplodeWorkspace>();
    workspace = own_workspace_.get();
  }
  std::vector<TokenSink*> sinks;
  for (const ImplodeVariant& variant : variants_) {
    stats_.push_back(std::make_unique<TokenStats>());
    sinks_->list.push_back(
        std::make_unique<RecordingSink>(variant, stats_.back().get()));
    sinks.push_back(sinks_->list.back().get());
  }
  parser_ = std::make_unique<ImplodeParser>(
      variants_, effort, sinks, workspace,
      effort.lone_trial != 0 ? effort.lone_trial : kTrialSize);
  // Past the first stretch of the input only the best variant goes on:
  // what the start of ordinary data shows holds for the rest, and parsing
  // several costs the entry several times over. Data that packs to almost
  // nothing may still change (a bitmap that begins with a blank page tells
  // nothing about its rows until they come), and there such parses are
  // cheap: a variant is dropped only when it trails the best by more than
  // a share, and those left are compared again each time the input has
  // doubled, up to kSeveralUntil.
  parser_->on_block = [this] {
    if (parser_->parsed() < next_check_) return;
    next_check_ *= 2;
    std::vector<uint64_t> sizes(variants_.size(), UINT64_MAX);
    size_t leader = 0;
    for (size_t i = 0; i < variants_.size(); ++i) {
      if (!parser_->live(i)) continue;
      sizes[i] = PlanFor(variants_[i], *stats_[i], true).compressed_size;
      if (sizes[i] < sizes[leader]) leader = i;
    }
    const uint64_t best = sizes[leader];
    const bool only_best = parser_->parsed() >= kSeveralUntil ||
                           !PacksToLittle(best, parser_->parsed());
    for (size_t i = 0; i < variants_.size(); ++i) {
      if (sizes[i] == UINT64_MAX) continue;
      if (only_best ? i != leader : sizes[i] - best > best / kTrailingShare)
        parser_->Drop(i);
    }
  };
}

ImplodeAnalyzer::~ImplodeAnalyzer() = default;

void ImplodeAnalyzer::Feed(const uint8_t* data, size_t size) {
  parser_->Feed(data, size);
}

void ImplodeAnalyzer::Finish() {
  parser_->Finish();
  // Variants are compared by their quick sizes, and those close to the best
  // get their trees shaped: shaping saves most where the trees are a large
  // share of the entry, which can change the order. Variants dropped on the
  // way get the largest size.
  plans_.clear();
  uint64_t quick_best = UINT64_MAX;
  for (size_t i = 0; i < variants_.size(); ++i) {
    plans_.push_back(PlanFor(variants_[i], *stats_[i], true));
    if (!parser_->live(i)) plans_.back().compressed_size = UINT64_MAX;
    quick_best = std::min(quick_best, plans_.back().compressed_size);
  }
  size_t best = 0;
  for (size_t i = 0; i < plans_.size(); ++i) {
    if (const ImplodePlan* whole = parser_->whole_plan(i)) {
      plans_[i] = *whole;
    } else if (plans_[i].compressed_size - quick_best <=
               quick_best / kShapeWithin) {
      ImplodePlan full = PlanFor(variants_[i], *stats_[i], false);
      if (full.compressed_size <= plans_[i].compressed_size) plans_[i] = full;
    }
    if (plans_[i].compressed_size < plans_[best].compressed_size) best = i;
  }
  // Only the best plan carries the tokens. The plan of another variant that
  // was parsed to the end is complete too (its writer would parse again);
  // one dropped on the way has only its largest size.
  if (!plans_.empty()) plans_[best].tokens = sinks_->list[best]->tokens();
  for (ImplodePlan& plan : plans_) plan.lazy_from = parser_->lazy_began();
  sinks_.reset();
}

struct ImplodeEncoder::Emitter final : TokenSink {
  Emitter(const ImplodePlan& p, BitWriter* writer) : plan(p), out(writer) {
    AssignCodes(256, plan.literal_lengths, literal_codes);
    AssignCodes(64, plan.length_lengths, length_codes);
    AssignCodes(64, plan.distance_lengths, distance_codes);
    low_bits = plan.variant.LowBits();
    min_match = plan.variant.MinMatch();
  }
  void Literal(uint8_t byte) override {
    if (plan.variant.literal_tree) {
      out->Put(1u | static_cast<uint32_t>(literal_codes[byte]) << 1,
               1 + plan.literal_lengths[byte]);
    } else {
      out->Put(1u | static_cast<uint32_t>(byte) << 1, 9);
    }
  }
  void Match(int length, int distance) override {
    uint32_t low = static_cast<uint32_t>(distance - 1) & ((1u << low_bits) - 1);
    out->Put(low << 1, 1 + low_bits);
    int symbol = (distance - 1) >> low_bits;
    out->Put(distance_codes[symbol], plan.distance_lengths[symbol]);
    int length_symbol = std::min(length - min_match, 63);
    out->Put(length_codes[length_symbol], plan.length_lengths[length_symbol]);
    if (length_symbol == 63)
      out->Put(static_cast<uint32_t>(length - min_match - 63), 8);
  }

  ImplodePlan plan;
  BitWriter* out;
  int low_bits;
  int min_match;
  uint16_t literal_codes[256];
  uint16_t length_codes[64];
  uint16_t distance_codes[64];
};

ImplodeEncoder::ImplodeEncoder(const ImplodePlan& plan,
                               const ImplodeEffort& effort, BitWriter* out,
                               ImplodeWorkspace* workspace)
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
    if (workspace == nullptr) {
      own_workspace_ = std::make_unique<ImplodeWorkspace>();
      workspace = own_workspace_.get();
    }
    parser_ = std::make_unique<ImplodeParser>(
        std::vector<ImplodeVariant>{plan.variant}, effort,
        std::vector<TokenSink*>{emitter_.get()}, workspace, plan.lazy_from);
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
      emitter_->Match(static_cast<int>((token & ~kMatchMark) >> 16),
                      static_cast<int>(token & 0xFFFF));
    } else {
      emitter_->Literal(static_cast<uint8_t>(token));
    }
  }
}

}  // namespace compress

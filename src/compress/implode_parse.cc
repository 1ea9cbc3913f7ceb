// Parsing is a shortest-path search over each block of the input: every
// position can be left by a literal or by a match of any length up to the
// longest found there, and each step costs the bits it would take. An entry
// that is one block is priced with the trees its own previous parse implies,
// shaped as they will be sent, and the parse that packs smallest is kept;
// the blocks of a longer entry are priced with the trees learnt from the
// blocks before (and, with more than one parse per block, from a first parse
// of the block itself). A length is priced with the cheapest distance that
// reaches it, which is not always the nearest: a further one may fall in a
// more common distance symbol. Matches longer than the nice length are taken
// whole, which keeps long runs linear.
#include "compress/implode_parse.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "compress/code_lengths.h"

namespace compress {
namespace {

// Below 2^31, so that costs compare the same as signed numbers.
constexpr uint32_t kInfinite = INT32_MAX;
// The short lengths tried one by one are at most this many.
constexpr int kMaxShortLengths = 64;
// How strongly the counts seen so far shape the prices of the next block.
constexpr uint64_t kSharpness = 4;
// How far behind the best estimate of a block that is not the whole entry
// a variant may fall and still be parsed (a share of the best).
constexpr double kPartialKeep = 0.25;
// The lazy parse moves on by more than a byte once this many bytes in a row
// were sent as literals or two-byte matches, by one more for each
// kSkipGrowth after, up to kLongestSkip.
constexpr int64_t kSkipAfter = 128;
constexpr int64_t kSkipGrowth = 32;
constexpr int64_t kLongestSkip = 16;
// Parses after each restart of an entry parsed whole, and the positions all
// restarts together may parse: a small entry gets every restart its effort
// asks for, a large one a few.
constexpr int kRestartParses = 3;
constexpr size_t kRestartBudget = size_t{1} << 20;

// cost[j] = min(cost[j], price[j]) for j below n, and step[j] = way[j]
// where the price won; four at a time where the processor has the vectors.
void RelaxRun(uint32_t* cost, uint32_t* step, const uint32_t* price,
              const uint32_t* way, int n) {
  int j = 0;
#if defined(__SSE2__)
  for (; j + 4 <= n; j += 4) {
    __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(price + j));
    __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cost + j));
    __m128i better = _mm_cmplt_epi32(c, old);
    __m128i old_step =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(step + j));
    __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(way + j));
    _mm_storeu_si128(
        reinterpret_cast<__m128i*>(cost + j),
        _mm_or_si128(_mm_and_si128(better, c), _mm_andnot_si128(better, old)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(step + j),
                     _mm_or_si128(_mm_and_si128(better, w),
                                  _mm_andnot_si128(better, old_step)));
  }
#endif
  for (; j < n; ++j) {
    uint32_t better = 0u - static_cast<uint32_t>(price[j] < cost[j]);
    cost[j] ^= (cost[j] ^ price[j]) & better;
    step[j] ^= (step[j] ^ way[j]) & better;
  }
}

// price[j] = base + length_cost[from + j] and way[j] = (from + j) << 16 |
// distance for the lengths from `from` to `to`, and for up to three lengths
// past them.
void PriceLengths(uint32_t base, uint32_t distance, int from, int to,
                  const uint32_t* length_cost, uint32_t* price, uint32_t* way) {
  const int n = to - from + 1;
  int j = 0;
#if defined(__SSE2__)
  const __m128i b = _mm_set1_epi32(static_cast<int>(base));
  const __m128i four = _mm_set1_epi32(4 << 16);
  __m128i w = _mm_or_si128(_mm_set_epi32((from + 3) << 16, (from + 2) << 16,
                                         (from + 1) << 16, from << 16),
                           _mm_set1_epi32(static_cast<int>(distance)));
  for (; j < n; j += 4) {
    __m128i c = _mm_loadu_si128(
        reinterpret_cast<const __m128i*>(length_cost + from + j));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(price + j),
                     _mm_add_epi32(c, b));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(way + j), w);
    w = _mm_add_epi32(w, four);
  }
#endif
  for (; j < n; ++j) {
    price[j] = base + length_cost[from + j];
    way[j] = static_cast<uint32_t>(from + j) << 16 | distance;
  }
}

}  // namespace

VariantParser::VariantParser(const ImplodeVariant& variant,
                             const ImplodeEffort& effort, TokenSink* sink)
    : variant_(variant),
      min_(variant.MinMatch()),
      max_(variant.MaxMatch()),
      dictionary_(variant.Dictionary()),
      low_bits_(variant.LowBits()),
      parses_(std::max(1, effort.parses_per_block)),
      nice_(effort.match.nice_length),
      short_lengths_(std::clamp(effort.short_lengths, 1, kMaxShortLengths)),
      restarts_(std::max(0, effort.restarts)),
      sink_(sink) {}

// Before anything is learnt: literals priced by the first block's byte
// counts, lengths falling off with their size, distances all alike.
void VariantParser::StartCosts(const uint8_t* bytes, size_t n) {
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
// The counts are smoothed so that a symbol not seen yet stays affordable in
// the blocks to come.
void VariantParser::SetCosts(const TokenStats& stats) {
  uint64_t weights[256];
  uint8_t lengths[256];
  if (variant_.literal_tree) {
    for (int i = 0; i < 256; ++i)
      weights[i] = kSharpness * stats.literals[i] + 1;
    QuickCodeLengths(weights, 256, lengths);
    for (int i = 0; i < 256; ++i) literal_cost_[i] = 1 + lengths[i];
  } else {
    for (int i = 0; i < 256; ++i) literal_cost_[i] = 9;
  }
  for (int i = 0; i < 64; ++i) weights[i] = kSharpness * stats.lengths[i] + 1;
  QuickCodeLengths(weights, 64, lengths);
  for (int l = min_; l <= max_; ++l) {
    int symbol = std::min(l - min_, 63);
    length_cost_[l] =
        1 + lengths[symbol] + (symbol == 63 ? 8 : 0);  // flag bit included
  }
  for (int i = 0; i < 64; ++i) weights[i] = kSharpness * stats.distances[i] + 1;
  QuickCodeLengths(weights, 64, lengths);
  for (int i = 0; i < 64; ++i)
    distance_cost_[i] = static_cast<uint32_t>(low_bits_) + lengths[i];
}

VariantParser::Choice VariantParser::Best(const uint16_t* length,
                                          const uint16_t* distance, int count,
                                          int distance_pair,
                                          const uint8_t* bytes,
                                          int64_t left) const {
  Choice best;
  int room = static_cast<int>(std::min<int64_t>(left, max_));
  int64_t literal_bits = 0;
  int covered = 0;
  auto consider = [&](int l, int d) {
    for (; covered < l; ++covered)
      literal_bits += literal_cost_[bytes[covered]];
    int64_t saving = literal_bits - DistanceCost(d) - length_cost_[l];
    if (saving > best.saving) best = {l, d, saving};
  };
  if (min_ == 2 && room >= 2 && distance_pair != 0 &&
      distance_pair <= dictionary_) {
    consider(2, distance_pair);
  }
  for (int k = 0; k < count; ++k) {
    if (distance[k] > dictionary_) break;
    int l = std::min<int>(length[k], room);
    if (l >= min_) consider(l, distance[k]);
  }
  return best;
}

VariantParser::Choice VariantParser::BestAt(const MatchList& matches, size_t i,
                                            const uint8_t* bytes,
                                            int64_t left) const {
  uint16_t length[kMatchCandidates], distance[kMatchCandidates];
  uint32_t from = matches.first[i];
  int count = static_cast<int>(matches.first[i + 1] - from);
  for (int k = 0; k < count; ++k) {
    length[k] = static_cast<uint16_t>(matches.match[from + k] >> 16);
    distance[k] = static_cast<uint16_t>(matches.match[from + k]);
  }
  return Best(length, distance, count, matches.distance_pair[i], bytes, left);
}

void VariantParser::Estimate(const uint8_t* bytes, const MatchList& matches,
                             size_t n, TokenStats* stats) {
  if (!costs_ready_) StartCosts(bytes, n);
  StatsSink counter(variant_, stats);
  size_t i = 0;
  Choice ahead;
  bool have_ahead = false;
  while (i < n) {
    int64_t left = static_cast<int64_t>(n - i);
    Choice here = have_ahead ? ahead : BestAt(matches, i, bytes + i, left);
    have_ahead = false;
    if (here.saving > 0 && here.length < nice_ && i + 1 < n) {
      ahead = BestAt(matches, i + 1, bytes + i + 1, left - 1);
      have_ahead = true;
      if (ahead.saving > here.saving) here.saving = 0;
    }
    if (here.saving <= 0) {
      counter.Literal(bytes[i]);
      i += 1;
    } else {
      counter.Match(here.length, here.distance);
      i += static_cast<size_t>(here.length);
      have_ahead = false;
    }
  }
}

void VariantParser::ParseLazy(MatchFinder& finder, bool at_end) {
  // At each position the candidate that saves the most bits over literals,
  // unless the next position offers more (one step of lazy evaluation).
  // Decisions depend only on the bytes, so both runs over an entry agree.
  int64_t stop = at_end ? finder.end_position()
                        : finder.end_position() - (kLongestMatch + 2);
  int64_t position = finder.next_position();
  StatsSink counter(variant_, &learnt_);
  while (position < stop) {
    if (position >= next_price_update_) {
      SetCosts(learnt_);
      next_price_update_ =
          position + static_cast<int64_t>(MatchFinder::kBlockSize);
    }
    const uint8_t* bytes = finder.BytesAt(position);
    int64_t left = finder.end_position() - position;
    Choice here;
    if (have_ahead_ && ahead_position_ == position) {
      here = ahead_;
    } else {
      MatchInfo m = finder.SearchAt(position);
      int count = 0;
      while (count < kMatchCandidates && m.length[count] != 0) ++count;
      here = Best(m.length, m.distance, count, m.distance_pair, bytes, left);
    }
    have_ahead_ = false;
    if (here.saving > 0 && here.length < nice_ && left > 1) {
      // Only a match at least as long can save more from one byte on, but
      // for a rare cheaper distance: shorter places are not looked at.
      MatchInfo m = finder.SearchAt(position + 1, here.length - 1);
      int count = 0;
      while (count < kMatchCandidates && m.length[count] != 0) ++count;
      ahead_ = Best(m.length, m.distance, count, m.distance_pair, bytes + 1,
                    left - 1);
      ahead_position_ = position + 1;
      have_ahead_ = true;
      if (ahead_.saving > here.saving) here.saving = 0;
    }
    if (here.saving <= 0) {
      // Where nothing longer than two bytes has matched for a while (packed
      // or random data), the search moves on by more than a byte, and
      // further the longer the stretch lasts; unless the next position is
      // known to match. Every byte is still entered into the tables, so a
      // copy of the stretch later on is found.
      int64_t step = 1;
      if (misses_ >= kSkipAfter && !have_ahead_) {
        step = std::min<int64_t>({1 + (misses_ - kSkipAfter) / kSkipGrowth,
                                  kLongestSkip, stop - position});
      }
      for (int64_t k = 0; k < step; ++k) {
        counter.Literal(bytes[k]);
        sink_->Literal(bytes[k]);
      }
      misses_ += step;
      position += step;
    } else {
      counter.Match(here.length, here.distance);
      sink_->Match(here.length, here.distance);
      position += here.length;
      // Random data has its two-byte matches too.
      misses_ = here.length > 2 ? 0 : misses_ + here.length;
    }
    finder.MoveTo(position);
  }
}

// The exact price of every symbol under the plan's trees: for an entry
// parsed whole, the trees that will be sent are the ones its parse implies.
void VariantParser::SetCosts(const ImplodePlan& plan) {
  for (int i = 0; i < 256; ++i) {
    literal_cost_[i] =
        variant_.literal_tree ? 1u + plan.literal_lengths[i] : 9u;
  }
  for (int l = min_; l <= max_; ++l) {
    int symbol = std::min(l - min_, 63);
    length_cost_[l] = 1 + plan.length_lengths[symbol] + (symbol == 63 ? 8 : 0);
  }
  for (int i = 0; i < 64; ++i) {
    distance_cost_[i] =
        static_cast<uint32_t>(low_bits_) + plan.distance_lengths[i];
  }
}

void VariantParser::Prepare(const uint8_t* bytes, size_t n) {
  if (!costs_ready_) StartCosts(bytes, n);
  if (cost_.size() < n + 1) {
    cost_.resize(n + 1);
    step_.resize(n + 1);
  }
}

uint64_t VariantParser::FirstWholeParse(const uint8_t* bytes,
                                        const MatchList& matches, size_t n) {
  Prepare(bytes, n);
  // The quick estimate's trees are a better start than any guess.
  if (!have_estimate_) Estimate(bytes, matches, n, &estimate_);
  have_estimate_ = false;
  SetCosts(PlanFor(variant_, estimate_));
  whole_best_ = UINT64_MAX;
  whole_parses_ = 0;
  WholeParse(bytes, matches, n);
  return whole_best_;
}

void VariantParser::WholeParse(const uint8_t* bytes, const MatchList& matches,
                               size_t n) {
  FindPath(bytes, matches, n);
  TokenStats trial;
  StatsSink counter(variant_, &trial);
  Replay(bytes, path_, &counter);
  ImplodePlan plan = PlanFor(variant_, trial);
  SetCosts(plan);
  if (plan.compressed_size < whole_best_) {
    whole_stats_ = trial;
    whole_best_ = plan.compressed_size;
    best_path_.swap(path_);
    whole_plan_ = std::move(plan);
  }
  ++whole_parses_;
}

void VariantParser::FinishWholeParse(const uint8_t* bytes,
                                     const MatchList& matches, size_t n) {
  while (whole_parses_ < parses_) WholeParse(bytes, matches, n);
  // The parses settle where the trees they imply no longer change the path,
  // which need not be the smallest such place. Each restart begins from the
  // best counts so far with every count scaled by a factor of its own, and
  // parses on from there; the best parse of all is kept. The factors come
  // from a fixed sequence, so both runs over an entry parse it alike.
  const int restarts = std::min<int>(
      restarts_, static_cast<int>(kRestartBudget /
                                  (kRestartParses * std::max<size_t>(n, 1))));
  uint32_t seed = 1;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  auto shake = [&next](uint64_t* counts, int count) {
    for (int i = 0; i < count; ++i)
      counts[i] = counts[i] * (4 + next() % 8) / 8 + next() % 2;
  };
  for (int restart = 0; restart < restarts; ++restart) {
    TokenStats start = whole_stats_;
    if (variant_.literal_tree) shake(start.literals, 256);
    shake(start.lengths, 64);
    shake(start.distances, 64);
    SetCosts(PlanFor(variant_, start));
    for (int parse = 0; parse < kRestartParses; ++parse)
      WholeParse(bytes, matches, n);
  }
  have_whole_plan_ = true;
  StatsSink counter(variant_, &learnt_);
  Replay(bytes, best_path_, &counter);
  Replay(bytes, best_path_, sink_);
}

void VariantParser::ParseBlock(const uint8_t* bytes, const MatchList& matches,
                               size_t n) {
  Prepare(bytes, n);
  for (int parse = 0; parse < parses_; ++parse) {
    FindPath(bytes, matches, n);
    if (parse + 1 < parses_) {
      TokenStats trial = learnt_;
      StatsSink counter(variant_, &trial);
      Replay(bytes, path_, &counter);
      SetCosts(trial);
    }
  }
  StatsSink counter(variant_, &learnt_);
  Replay(bytes, path_, &counter);
  Replay(bytes, path_, sink_);
  SetCosts(learnt_);
}

void VariantParser::FindPath(const uint8_t* bytes, const MatchList& matches,
                             size_t n) {
  uint32_t* cost = cost_.data();
  uint32_t* step = step_.data();
  std::fill(cost, cost + n + 1, kInfinite);
  cost[0] = 0;
  // Without a branch: which way is cheaper is as good as random, and a
  // mispredicted jump costs more than the two stores.
  auto relax = [cost, step](size_t to, uint32_t c, int length, int distance) {
    uint32_t old = cost[to];
    uint32_t way =
        static_cast<uint32_t>(length) << 16 | static_cast<uint32_t>(distance);
    uint32_t better = 0u - static_cast<uint32_t>(c < old);
    cost[to] = old ^ ((old ^ c) & better);
    step[to] ^= (step[to] ^ way) & better;
  };
  const uint32_t* first = matches.first.data();
  const uint32_t* packed = matches.match.data();
  int last_short = min_ + short_lengths_ - 1;
  for (size_t i = 0; i < n; ++i) {
    uint32_t here = cost[i];
    relax(i + 1, here + literal_cost_[bytes[i]], 1, 0);
    int room =
        static_cast<int>(std::min<size_t>(n - i, static_cast<size_t>(max_)));
    if (min_ == 2 && room >= 2) {
      int pair = matches.distance_pair[i];
      if (pair != 0 && pair <= dictionary_)
        relax(i + 2, here + DistanceCost(pair) + length_cost_[2], 2, pair);
    }
    // The candidates this dictionary reaches, cut to the room left.
    int lengths[kMatchCandidates], distances[kMatchCandidates], count = 0;
    for (uint32_t k = first[i]; k < first[i + 1]; ++k) {
      int d = static_cast<int>(packed[k] & 0xFFFF);
      if (d > dictionary_) break;
      int l = std::min(static_cast<int>(packed[k] >> 16), room);
      lengths[count] = l;
      distances[count++] = d;
    }
    if (count == 0 || lengths[count - 1] < min_) continue;
    int longest = lengths[count - 1];
    if (longest >= nice_) {
      // Candidates cut to the room left, or two of the same length, reach
      // alike: the cheaper distance goes.
      int d = distances[count - 1];
      for (int k = count - 2; k >= 0 && lengths[k] == longest; --k) {
        if (DistanceCost(distances[k]) < DistanceCost(d)) d = distances[k];
      }
      relax(i + static_cast<size_t>(longest),
            here + DistanceCost(d) + length_cost_[longest], longest, d);
      continue;
    }
    // For each candidate, the cheapest distance among it and the longer
    // ones, which reach every length it reaches.
    uint32_t cheapest[kMatchCandidates];
    int cheapest_distance[kMatchCandidates];
    cheapest[count - 1] = DistanceCost(distances[count - 1]);
    cheapest_distance[count - 1] = distances[count - 1];
    for (int k = count - 2; k >= 0; --k) {
      uint32_t c = DistanceCost(distances[k]);
      bool nearer = c <= cheapest[k + 1];
      cheapest[k] = nearer ? c : cheapest[k + 1];
      cheapest_distance[k] = nearer ? distances[k] : cheapest_distance[k + 1];
    }
    // Every length of a match is a way on. The first few are tried one by
    // one (four at a time, their count rounded up to a multiple of four where
    // the match is long enough, which only tries a few more valid ways);
    // past them only each candidate's full length, since the positions
    // inside a match offer their own matches.
    int top = std::min(last_short, longest);
    top = std::min(longest, min_ + ((top - min_ + 4) & ~3) - 1);
    // Each candidate prices the lengths past the one before it with its
    // cheapest distance, four at a time: what is written past a candidate's
    // last length the next one writes over, and what lies past the last
    // short length is not relaxed.
    uint32_t price[kMaxShortLengths + 8], way[kMaxShortLengths + 8];
    int k = 0;
    for (int l = min_; l <= top; ++k) {
      const int end = std::min(lengths[k], top);
      if (l > end) continue;
      PriceLengths(here + cheapest[k],
                   static_cast<uint32_t>(cheapest_distance[k]), l, end,
                   length_cost_, price + (l - min_), way + (l - min_));
      l = end + 1;
    }
    --k;  // the candidate that reached the last short length
    RelaxRun(cost + i + min_, step + i + min_, price, way, top - min_ + 1);
    for (; k < count; ++k) {
      int l = lengths[k];
      if (l > top)
        relax(i + static_cast<size_t>(l), here + cheapest[k] + length_cost_[l],
              l, cheapest_distance[k]);
    }
  }
  // Walk back from the end, then keep the steps in forward order.
  path_.clear();
  for (size_t j = n; j > 0; j -= step[j] >> 16) path_.push_back(step[j]);
  std::reverse(path_.begin(), path_.end());
}

void VariantParser::Replay(const uint8_t* bytes,
                           const std::vector<uint32_t>& path,
                           TokenSink* sink) const {
  for (uint32_t s : path) {
    int length = static_cast<int>(s >> 16);
    if (length == 1) {
      sink->Literal(*bytes);
    } else {
      sink->Match(length, static_cast<int>(s & 0xFFFF));
    }
    bytes += length;
  }
}

ImplodeParser::ImplodeParser(const std::vector<ImplodeVariant>& variants,
                             const ImplodeEffort& effort,
                             const std::vector<TokenSink*>& sinks,
                             ImplodeWorkspace* workspace, uint64_t lazy_from)
    : variants_(variants),
      effort_(effort),
      workspace_(workspace),
      lazy_from_(effort.lazy_after_trial ? lazy_from : UINT64_MAX) {
  for (size_t i = 0; i < variants.size(); ++i) {
    parsers_.push_back(
        std::make_unique<VariantParser>(variants[i], effort, sinks[i]));
  }
  live_count_ = parsers_.size();
  workspace_->finder().Reset(effort.match);
}

void ImplodeParser::Feed(const uint8_t* data, size_t size) {
  MatchFinder& finder = workspace_->finder();
  while (size > 0) {
    size_t n = finder.Append(data, size);
    data += n;
    size -= n;
    Process(false);
  }
}

void ImplodeParser::Drop(size_t index) {
  if (!parsers_[index]) return;
  parsers_[index].reset();
  --live_count_;
}

void ImplodeParser::DropByEstimate(const uint8_t* bytes, size_t n, bool whole) {
  std::vector<uint64_t> sizes(parsers_.size(), UINT64_MAX);
  uint64_t best = UINT64_MAX;
  for (size_t i = 0; i < parsers_.size(); ++i) {
    if (!parsers_[i]) continue;
    TokenStats stats;
    parsers_[i]->Estimate(bytes, workspace_->matches(), n, &stats);
    parsers_[i]->SetEstimate(stats);
    sizes[i] = PlanFor(variants_[i], stats, true).compressed_size;
    best = std::min(best, sizes[i]);
  }
  // A block that packs to almost nothing (a blank page before the picture)
  // may be nothing like the rest of a longer entry: there the estimate
  // rules out only what it finds far behind.
  double keep_within = effort_.keep_within;
  if (!whole && PacksToLittle(best, n))
    keep_within = std::max(keep_within, kPartialKeep);
  double keep = static_cast<double>(best) * (1.0 + keep_within);
  for (size_t i = 0; i < parsers_.size(); ++i) {
    if (parsers_[i] && static_cast<double>(sizes[i]) > keep) Drop(i);
  }
}

// An entry that is one block is parsed whole, every variant once; only the
// smallest goes on to be parsed again.
void ImplodeParser::ParseWhole(const uint8_t* bytes, size_t n) {
  std::vector<uint64_t> sizes(parsers_.size(), UINT64_MAX);
  uint64_t best = UINT64_MAX;
  for (size_t i = 0; i < parsers_.size(); ++i) {
    if (!parsers_[i]) continue;
    sizes[i] = parsers_[i]->FirstWholeParse(bytes, workspace_->matches(), n);
    best = std::min(best, sizes[i]);
  }
  bool kept = false;
  for (size_t i = 0; i < parsers_.size(); ++i) {
    if (!parsers_[i]) continue;
    if (sizes[i] == best && !kept) {
      kept = true;
      parsers_[i]->FinishWholeParse(bytes, workspace_->matches(), n);
    } else {
      parsers_[i].reset();
      --live_count_;
    }
  }
}

// Blocks start at multiples of the block size whatever pieces the input
// arrives in, so that both runs over an entry parse the same blocks.
void ImplodeParser::Process(bool at_end) {
  MatchFinder& finder = workspace_->finder();
  for (;;) {
    if (parsed_ >= lazy_from_ && live_count_ == 1) {
      if (lazy_began_ == UINT64_MAX) lazy_began_ = parsed_;
      for (size_t i = 0; i < parsers_.size(); ++i) {
        if (!parsers_[i]) continue;
        if (variants_[i].MinMatch() > 2) finder.set_pairs(false);
        parsers_[i]->ParseLazy(finder, at_end);
      }
      return;
    }
    size_t ready = finder.ReadyCount(at_end);
    if (ready == 0 || (!at_end && ready < MatchFinder::kBlockSize)) return;
    size_t count = std::min(ready, MatchFinder::kBlockSize);
    const uint8_t* bytes;
    finder.FindNext(count, &workspace_->matches(), &bytes);
    bool whole = parsed_ == 0 && at_end && count == ready;
    if (!estimated_ && effort_.keep_within >= 0 && live_count_ > 1)
      DropByEstimate(bytes, count, whole);
    estimated_ = true;
    if (whole) {
      ParseWhole(bytes, count);
    } else {
      for (auto& parser : parsers_) {
        if (parser) parser->ParseBlock(bytes, workspace_->matches(), count);
      }
    }
    parsed_ += count;
    if (on_block) on_block();
  }
}

}  // namespace compress

// Code lengths are computed on the symbols in ascending weight order: the
// unlimited optimum in place (parent pointers, then depths), and when that
// needs codes past the limit, package-merge over flat arrays. Nothing here
// allocates: the builder calls these for every entry, many times for small
// ones, and the per-call cost is what small files pay.
#include "compress/code_lengths.h"

#include <assert.h>
#include <math.h>
#include <string.h>

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace compress {
namespace {

// Symbols by ascending weight; among equal weights the lower symbol first,
// so that it is the one that gets the longer code. Unused symbols, often
// most of the literal alphabet, need no sorting.
void SortByWeight(const uint64_t* weights, int count, uint16_t* order) {
  int zeros = 0;
  for (int i = 0; i < count; ++i) zeros += weights[i] == 0;
  uint64_t keys[kMaxSymbols];
  int zero_at = 0, used = 0;
  bool packable = true;
  for (int i = 0; i < count; ++i) {
    if (weights[i] == 0) {
      order[zero_at++] = static_cast<uint16_t>(i);
    } else {
      packable = packable && weights[i] < (uint64_t{1} << 55);
      keys[used++] = weights[i] << 8 | static_cast<uint64_t>(i);
    }
  }
  uint16_t* rest = order + zeros;
  if (packable) {
    std::sort(keys, keys + used);
    for (int i = 0; i < used; ++i)
      rest[i] = static_cast<uint16_t>(keys[i] & 0xFF);
    return;
  }
  for (int i = 0; i < used; ++i)
    rest[i] = static_cast<uint16_t>(keys[i] & 0xFF);
  std::sort(rest, rest + used, [weights](uint16_t a, uint16_t b) {
    return weights[a] != weights[b] ? weights[a] < weights[b] : a < b;
  });
}

// Minimum-redundancy lengths of sorted weights, computed in `a` itself:
// on return a[i] is the length of the i-th lightest symbol (non-increasing).
void UnlimitedLengths(uint64_t* a, int n) {
  if (n == 1) {
    a[0] = 1;
    return;
  }
  // Left to right: combine the two lightest items, leaving parent pointers
  // in the places of the internal nodes.
  a[0] += a[1];
  int root = 0, leaf = 2;
  for (int next = 1; next < n - 1; ++next) {
    if (leaf >= n || a[root] < a[leaf]) {
      a[next] = a[root];
      a[root++] = static_cast<uint64_t>(next);
    } else {
      a[next] = a[leaf++];
    }
    if (leaf >= n || (root < next && a[root] < a[leaf])) {
      a[next] += a[root];
      a[root++] = static_cast<uint64_t>(next);
    } else {
      a[next] += a[leaf++];
    }
  }
  // Right to left: the depth of every internal node.
  a[n - 2] = 0;
  for (int next = n - 3; next >= 0; --next) a[next] = a[a[next]] + 1;
  // Right to left: the leaves at each depth.
  int available = 1, used = 0, depth = 0;
  root = n - 2;
  int next = n - 1;
  while (available > 0) {
    while (root >= 0 && a[root] == static_cast<uint64_t>(depth)) {
      ++used;
      --root;
    }
    while (available > used) {
      a[next--] = static_cast<uint64_t>(depth);
      --available;
    }
    available = 2 * used;
    ++depth;
    used = 0;
  }
}

// Package-merge on weights sorted ascending; lengths in the same order. Each
// level's list is kept as plain weights with a leaf mark; the smallest weights
// sit at the front of every list, so the leaves a level contributes to the
// solution are its first leaves.
void PackageMerge(const uint64_t* sorted, int n, int max_length,
                  uint8_t* sorted_lengths) {
  static thread_local uint64_t level_weight[kMaxCodeLength][2 * kMaxSymbols];
  static thread_local uint8_t level_leaf[kMaxCodeLength][2 * kMaxSymbols];
  int level_size[kMaxCodeLength];
  int deepest = max_length - 1;
  for (int i = 0; i < n; ++i) {
    level_weight[deepest][i] = sorted[i];
    level_leaf[deepest][i] = 1;
  }
  level_size[deepest] = n;
  for (int level = deepest - 1; level >= 0; --level) {
    const uint64_t* below = level_weight[level + 1];
    int packages = level_size[level + 1] / 2;
    int leaf = 0, package = 0, size = 0;
    while (leaf < n || package < packages) {
      uint64_t package_weight =
          package < packages ? below[2 * package] + below[2 * package + 1] : 0;
      // Leaves go first on equal weight: it keeps codes short where it is free.
      if (package >= packages || (leaf < n && sorted[leaf] <= package_weight)) {
        level_weight[level][size] = sorted[leaf++];
        level_leaf[level][size++] = 1;
      } else {
        level_weight[level][size] = package_weight;
        level_leaf[level][size++] = 0;
        ++package;
      }
    }
    level_size[level] = size;
  }
  memset(sorted_lengths, 0, static_cast<size_t>(n));
  int take = 2 * n - 2;
  for (int level = 0; level < max_length && take > 0; ++level) {
    int leaves_taken = 0;
    for (int i = 0; i < take; ++i) leaves_taken += level_leaf[level][i];
    for (int i = 0; i < leaves_taken; ++i) ++sorted_lengths[i];
    take = 2 * (take - leaves_taken);
  }
}

}  // namespace

void LimitedCodeLengths(const uint64_t* weights, int count, int max_length,
                        uint8_t* lengths) {
  assert(count >= 2 && count <= kMaxSymbols && max_length <= kMaxCodeLength &&
         count <= (1 << max_length) && "no complete code of that size exists");
  uint16_t order[kMaxSymbols];
  uint64_t work[kMaxSymbols] = {};
  uint8_t sorted_lengths[kMaxSymbols];
  SortByWeight(weights, count, order);
  for (int i = 0; i < count; ++i) work[i] = weights[order[i]];
  UnlimitedLengths(work, count);
  if (work[0] <= static_cast<uint64_t>(max_length)) {
    for (int i = 0; i < count; ++i)
      lengths[order[i]] = static_cast<uint8_t>(work[i]);
    return;
  }
  for (int i = 0; i < count; ++i) work[i] = weights[order[i]];
  PackageMerge(work, count, max_length, sorted_lengths);
  for (int i = 0; i < count; ++i) lengths[order[i]] = sorted_lengths[i];
}

void QuickCodeLengths(const uint64_t* weights, int count, uint8_t* lengths) {
  assert(count >= 2 && count <= kMaxSymbols);
  uint16_t order[kMaxSymbols];
  uint64_t work[kMaxSymbols] = {};
  SortByWeight(weights, count, order);
  for (int i = 0; i < count; ++i) work[i] = weights[order[i]];
  UnlimitedLengths(work, count);
  if (work[0] <= kMaxCodeLength) {
    for (int i = 0; i < count; ++i)
      lengths[order[i]] = static_cast<uint8_t>(work[i]);
    return;
  }
  // Cut to 16 bits and repair the code space on the count of codes of each
  // length: codes move one bit longer from the longest length below the
  // limit while the space is overfull, then one bit shorter, from the
  // shortest length that fits, while room is left. The lengths then go back
  // to the symbols in weight order, the lightest taking the longest.
  constexpr int64_t kSpace = int64_t{1} << kMaxCodeLength;
  int per_length[kMaxCodeLength + 1] = {};
  int64_t used = 0;
  for (int i = 0; i < count; ++i) {
    int l =
        work[i] > kMaxCodeLength ? kMaxCodeLength : static_cast<int>(work[i]);
    ++per_length[l];
    used += kSpace >> l;
  }
  while (used > kSpace) {
    int l = kMaxCodeLength - 1;
    while (per_length[l] == 0) --l;
    --per_length[l];
    ++per_length[l + 1];
    used -= kSpace >> (l + 1);
  }
  while (used < kSpace) {
    int l = 2;
    while (per_length[l] == 0 || used + (kSpace >> l) > kSpace) ++l;
    --per_length[l];
    ++per_length[l - 1];
    used += kSpace >> l;
  }
  int i = 0;
  for (int l = kMaxCodeLength; l >= 1; --l) {
    for (int k = 0; k < per_length[l]; ++k)
      lengths[order[i++]] = static_cast<uint8_t>(l);
  }
}

std::vector<uint8_t> DescribeTree(const uint8_t* lengths, int count) {
  std::vector<uint8_t> bytes(1, 0);
  int i = 0;
  while (i < count) {
    int run = 1;
    while (i + run < count && run < 16 && lengths[i + run] == lengths[i]) ++run;
    bytes.push_back(static_cast<uint8_t>(((run - 1) << 4) | (lengths[i] - 1)));
    i += run;
  }
  bytes[0] = static_cast<uint8_t>(bytes.size() - 2);
  return bytes;
}

size_t DescriptionSize(const uint8_t* lengths, int count) {
  size_t runs = 0;
  int i = 0;
  while (i < count) {
    int run = 1;
    while (i + run < count && run < 16 && lengths[i + run] == lengths[i]) ++run;
    ++runs;
    i += run;
  }
  return runs + 1;
}

void AssignCodes(int count, const uint8_t* lengths, uint16_t* codes) {
  // Positions in the stable order by length, longest last; values are handed
  // out from the longest end, each new length's step taking effect from the
  // position after the one that introduced it.
  int per_length[kMaxCodeLength + 2] = {};
  for (int s = 0; s < count; ++s) ++per_length[lengths[s]];
  int first[kMaxCodeLength + 2];
  int at = 0;
  for (int l = 0; l <= kMaxCodeLength + 1; ++l) {
    first[l] = at;
    at += per_length[l];
  }
  uint16_t order[kMaxSymbols];
  for (int s = 0; s < count; ++s)
    order[first[lengths[s]]++] = static_cast<uint16_t>(s);
  uint32_t code = 0, increment = 0;
  int previous = 0;
  for (int p = count - 1; p >= 0; --p) {
    code = (code + increment) & 0xFFFF;
    int length = lengths[order[p]];
    if (length != previous) {
      previous = length;
      increment = 1u << (16 - length);
    }
    uint32_t reversed = code;
    reversed = ((reversed & 0x5555) << 1) | ((reversed >> 1) & 0x5555);
    reversed = ((reversed & 0x3333) << 2) | ((reversed >> 2) & 0x3333);
    reversed = ((reversed & 0x0F0F) << 4) | ((reversed >> 4) & 0x0F0F);
    reversed = ((reversed & 0x00FF) << 8) | ((reversed >> 8) & 0x00FF);
    codes[order[p]] = static_cast<uint16_t>(reversed);
  }
}

uint64_t TreeBits(const uint64_t* counts, int count, const uint8_t* lengths) {
  uint64_t bits = 8 * DescriptionSize(lengths, count);
  for (int s = 0; s < count; ++s) bits += counts[s] * lengths[s];
  return bits;
}

namespace {

#if defined(__SSE2__)
inline float LowestOf(const float* row) {
  __m128 m =
      _mm_min_ps(_mm_min_ps(_mm_loadu_ps(row), _mm_loadu_ps(row + 4)),
                 _mm_min_ps(_mm_loadu_ps(row + 8), _mm_loadu_ps(row + 12)));
  m = _mm_min_ps(m, _mm_shuffle_ps(m, m, _MM_SHUFFLE(1, 0, 3, 2)));
  m = _mm_min_ps(m, _mm_shuffle_ps(m, m, _MM_SHUFFLE(2, 3, 0, 1)));
  return _mm_cvtss_f32(m);
}

// The first length whose cost is `lowest`, the row's minimum.
inline int CheapestOf(const float* row, float lowest) {
  __m128 v = _mm_set1_ps(lowest);
  int mask = _mm_movemask_ps(_mm_cmpeq_ps(_mm_loadu_ps(row), v)) |
             (_mm_movemask_ps(_mm_cmpeq_ps(_mm_loadu_ps(row + 4), v)) << 4) |
             (_mm_movemask_ps(_mm_cmpeq_ps(_mm_loadu_ps(row + 8), v)) << 8) |
             (_mm_movemask_ps(_mm_cmpeq_ps(_mm_loadu_ps(row + 12), v)) << 12);
  return __builtin_ctz(static_cast<unsigned>(mask));
}
#else
inline float LowestOf(const float* row) {
  float lowest = row[0];
  for (int l = 1; l < kMaxCodeLength; ++l)
    lowest = row[l] < lowest ? row[l] : lowest;
  return lowest;
}

inline int CheapestOf(const float* row, float lowest) {
  int l = 0;
  while (row[l] != lowest) ++l;
  return l;
}
#endif

// The lengths that minimise coded bits + 8 per change of length along the
// symbols + lambda per unit of code space, by a pass over the symbols that
// keeps the cheapest prefix ending in each length (in single precision: it
// only has to rank shapes, which are measured exactly afterwards). A run
// longer than 16 symbols is not charged its extra byte here.
// Returns the code space used, in units of 2^-16.
// Prices tried in one pass over the symbols: the passes for different prices
// do not depend on each other, so doing several at once hides the latency
// of each symbol's step behind the others'.
constexpr int kPricesPerPass = 4;

struct ShapeRows {
  float cost[kPricesPerPass][kMaxSymbols][kMaxCodeLength];
  float lowest[kPricesPerPass][kMaxSymbols];
};

// For each of the prices `lambda[k]`: the lengths that minimise coded bits
// + 8 per change of length along the symbols + lambda per unit of code
// space, by a pass over the symbols that keeps the cheapest prefix ending in
// each length (in single precision: it only has to rank shapes, which are
// measured exactly afterwards). A run longer than 16 symbols is not charged
// its extra byte here. used[k] receives the code space taken, in units of
// 2^-16.
void ShapeForPrices(const uint64_t* counts, int count, const float* lambda,
                    ShapeRows* scratch, uint8_t (*lengths)[kMaxSymbols],
                    int64_t* used) {
  float space_price[kPricesPerPass][kMaxCodeLength];
  float bits[kMaxCodeLength];
  for (int l = 0; l < kMaxCodeLength; ++l) {
    bits[l] = static_cast<float>(l + 1);
    for (int k = 0; k < kPricesPerPass; ++k)
      space_price[k][l] = ldexpf(lambda[k], -(l + 1));
  }
  // Row s holds, for each length, the cheapest cost of symbols 0..s with s
  // at that length. Whether that way keeps the previous symbol's length is
  // read back from the rows themselves, which keeps this loop free of
  // branches (and vectorised).
  float weight = static_cast<float>(counts[0]);
  for (int k = 0; k < kPricesPerPass; ++k) {
    for (int l = 0; l < kMaxCodeLength; ++l) {
      scratch->cost[k][0][l] = 8.0f + weight * bits[l] + space_price[k][l];
    }
  }
  for (int s = 1; s < count; ++s) {
    weight = static_cast<float>(counts[s]);
    float coded[kMaxCodeLength];
    for (int l = 0; l < kMaxCodeLength; ++l) coded[l] = weight * bits[l];
    for (int k = 0; k < kPricesPerPass; ++k) {
      const float* previous = scratch->cost[k][s - 1];
      float* row = scratch->cost[k][s];
      float lowest = LowestOf(previous);
      scratch->lowest[k][s - 1] = lowest;
      float restart = lowest + 8.0f;
      for (int l = 0; l < kMaxCodeLength; ++l) {
        float from = previous[l] < restart ? previous[l] : restart;
        row[l] = from + coded[l] + space_price[k][l];
      }
    }
  }
  for (int k = 0; k < kPricesPerPass; ++k) {
    float(*rows)[kMaxCodeLength] = scratch->cost[k];
    const float* lowest = scratch->lowest[k];
    int l = CheapestOf(rows[count - 1], LowestOf(rows[count - 1]));
    used[k] = 0;
    for (int s = count - 1; s >= 0; --s) {
      lengths[k][s] = static_cast<uint8_t>(l + 1);
      used[k] += int64_t{1} << (kMaxCodeLength - 1 - l);
      if (s > 0 && !(rows[s - 1][l] < lowest[s - 1] + 8.0f))
        l = CheapestOf(rows[s - 1], lowest[s - 1]);
    }
  }
}

// Fills the code space left by `used` exactly, the heaviest symbols first
// (`heaviest_first` lists them so). The room left is always a multiple of the
// longest code's share, so a pass that finds nothing to shorten cannot
// happen while room is left.
void FillCodeSpace(const uint16_t* heaviest_first, int count, int64_t used,
                   uint8_t* lengths) {
  constexpr int64_t kSpace = int64_t{1} << kMaxCodeLength;
  while (used < kSpace) {
    for (int i = 0; i < count && used < kSpace; ++i) {
      uint8_t& length = lengths[heaviest_first[i]];
      while (length > 1 && used + (kSpace >> length) <= kSpace) {
        used += kSpace >> length;
        --length;
      }
    }
  }
}

// The description bytes of a run of `before` symbols of length `left`, one
// symbol of length `middle` and a run of `after` symbols of length `right`,
// neighbours of equal length joined into one run.
int64_t SegmentBytes(int left, int before, int middle, int right, int after) {
  int64_t bytes = 0;
  int current = middle, run = 1 + (left == middle ? before : 0);
  if (left != middle && before > 0) bytes += (before + 15) / 16;
  if (right == current) {
    run += after;
  } else if (after > 0) {
    bytes += (after + 15) / 16;
  }
  return bytes + (run + 15) / 16;
}

// Passes over the symbols, each moving a symbol to the length that saves
// the most coded bits and description bytes while the code space allows;
// then, as the trees must fill the code space, what is left free goes to
// the symbols that lose least by a shorter code. Few passes find anything
// after the second.
constexpr int kMovePasses = 4;
constexpr int kFillMoves = 8;

void MoveOneByOne(const uint64_t* counts, int count,
                  const uint16_t* heaviest_first, uint8_t* lengths) {
  constexpr int64_t kSpace = int64_t{1} << kMaxCodeLength;
  int64_t used = 0;
  for (int s = 0; s < count; ++s) used += kSpace >> lengths[s];
  // Where the run of each symbol's length begins and ends, made again after
  // each move, which few symbols make.
  int16_t first[kMaxSymbols], last[kMaxSymbols];
  auto find_runs = [&] {
    for (int s = 0; s < count; ++s)
      first[s] = s > 0 && lengths[s - 1] == lengths[s]
                     ? first[s - 1]
                     : static_cast<int16_t>(s);
    for (int s = count - 1; s >= 0; --s)
      last[s] = s + 1 < count && lengths[s + 1] == lengths[s]
                    ? last[s + 1]
                    : static_cast<int16_t>(s);
  };
  find_runs();
  // The best length for symbol `s` among those that fit the room left and,
  // with `shorter`, are shorter than its own; its gain in bits, which may
  // be below zero when `shorter` asks for a move at any price.
  struct Move {
    int length;
    int64_t gain;
  };
  auto best_move = [&](int s, bool shorter) {
    const int old = lengths[s];
    // Every shorter length needs at least the room of one bit less; and a
    // symbol never sent inside a run of its length cannot gain by leaving
    // it.
    if (shorter ? (kSpace >> old) > kSpace - used
                : counts[s] == 0 && s > 0 && s + 1 < count &&
                      lengths[s - 1] == old && lengths[s + 1] == old)
      return Move{old, 0};
    int left = 0, before = 0, right = 0, after = 0;
    if (s > 0) {
      left = lengths[s - 1];
      before = s - first[s - 1];
    }
    if (s + 1 < count) {
      right = lengths[s + 1];
      after = last[s + 1] - s;
    }
    const int64_t old_bytes = SegmentBytes(left, before, old, right, after);
    const int64_t room = kSpace - used + (kSpace >> old);
    const int64_t weight = static_cast<int64_t>(counts[s]);
    Move best = {old, shorter ? INT64_MIN : 0};
    auto consider = [&](int l) {
      if (l < 1 || l > kMaxCodeLength || l == old || (kSpace >> l) > room ||
          (shorter && l > old))
        return;
      int64_t gain =
          weight * (old - l) +
          8 * (old_bytes - SegmentBytes(left, before, l, right, after));
      if (gain > best.gain) best = {l, gain};
    };
    // Any length but the neighbours' describes alike, so of those only the
    // shortest that fits can save the most (the longest, for a symbol never
    // sent, which any length suits); the next ones stand in when a
    // neighbour has it.
    int shortest = 1;
    while ((kSpace >> shortest) > room) ++shortest;
    consider(left);
    consider(right);
    consider(shortest);
    consider(shortest + 1);
    consider(shortest + 2);
    consider(old - 1);
    if (weight == 0) {
      consider(kMaxCodeLength);
      consider(kMaxCodeLength - 1);
      consider(kMaxCodeLength - 2);
    }
    return best;
  };
  auto make = [&](int s, int length) {
    used += (kSpace >> length) - (kSpace >> lengths[s]);
    lengths[s] = static_cast<uint8_t>(length);
    find_runs();
  };
  for (int pass = 0; pass < kMovePasses; ++pass) {
    bool moved = false;
    for (int s = 0; s < count; ++s) {
      Move move = best_move(s, false);
      if (move.length != lengths[s]) {
        make(s, move.length);
        moved = true;
      }
    }
    if (!moved) break;
  }
  // The room left is filled by the moves that cost least, one at a time,
  // and past a few of them by the heaviest symbols.
  for (int fill = 0; fill < kFillMoves && used < kSpace; ++fill) {
    int best_symbol = -1;
    Move best = {0, INT64_MIN};
    for (int s = 0; s < count; ++s) {
      Move move = best_move(s, true);
      if (move.length != lengths[s] && move.gain > best.gain) {
        best = move;
        best_symbol = s;
      }
    }
    if (best_symbol < 0) break;
    make(best_symbol, best.length);
  }
  if (used < kSpace) FillCodeSpace(heaviest_first, count, used, lengths);
}

}  // namespace

// Rounds of the search for the price of code space: each narrows the range
// five times, and three land within a few per cent of the price where the
// shape stops fitting; more do not pay.
constexpr int kShapeRounds = 3;

uint64_t ChooseTree(const uint64_t* counts, int count, uint8_t* lengths) {
  QuickCodeLengths(counts, count, lengths);
  uint64_t best = TreeBits(counts, count, lengths);
  uint64_t total = 0;
  for (int s = 0; s < count; ++s) total += counts[s];
  // With few symbols to code, codes limited to a bit or two more than the
  // fewest that can hold every symbol may do better: they describe in few
  // runs (a flat code has the shortest description there is). For the
  // literals the variant without their tree already plays that role.
  int fewest = 1;
  while ((1 << fewest) < count) ++fewest;
  bool few = count <= 64 && total <= 2 * static_cast<uint64_t>(count);
  for (int limit = fewest; few && limit <= fewest + 2; ++limit) {
    uint8_t limited[kMaxSymbols];
    LimitedCodeLengths(counts, count, limit, limited);
    uint64_t bits = TreeBits(counts, count, limited);
    if (bits < best) {
      best = bits;
      memcpy(lengths, limited, static_cast<size_t>(count));
    }
  }

  // The price of code space that makes the shaped lengths just fit, found
  // on its logarithm: the range is cut at the first of the prices tried
  // that fits. What a fitting shape leaves free goes to the heaviest
  // symbols, and every shape that fits is measured: the last one is usually
  // the best, but one before can leave room that the filling uses better.
  constexpr int64_t kSpace = int64_t{1} << kMaxCodeLength;
  // The price lands within a few units of the logarithm of the total count;
  // when no shape fits there, a wider range is searched once more.
  float low = log2f(static_cast<float>(total) + 1.0f) - 3.0f, high = low + 5.0f;
  uint8_t trials[kPricesPerPass][kMaxSymbols];
  int64_t used[kPricesPerPass];
  ShapeRows scratch;
  uint16_t heaviest_first[kMaxSymbols];
  SortByWeight(counts, count, heaviest_first);
  std::reverse(heaviest_first, heaviest_first + count);
  bool fitted = false;
  for (int round = 0;
       round < kShapeRounds || (!fitted && round < kShapeRounds + 2); ++round) {
    if (round == kShapeRounds) {
      low = high;
      high += 16.0f;
    }
    float step = (high - low) / (kPricesPerPass + 1);
    float exponent[kPricesPerPass], lambda[kPricesPerPass];
    for (int k = 0; k < kPricesPerPass; ++k) {
      exponent[k] = low + step * static_cast<float>(k + 1);
      lambda[k] = exp2f(exponent[k]);
    }
    ShapeForPrices(counts, count, lambda, &scratch, trials, used);
    int first_fitting = kPricesPerPass;
    for (int k = kPricesPerPass - 1; k >= 0; --k) {
      if (used[k] > kSpace) continue;
      first_fitting = k;
      fitted = true;
      FillCodeSpace(heaviest_first, count, used[k], trials[k]);
      uint64_t shaped = TreeBits(counts, count, trials[k]);
      if (shaped < best) {
        best = shaped;
        memcpy(lengths, trials[k], static_cast<size_t>(count));
      }
    }
    if (first_fitting > 0) low = exponent[first_fitting - 1];
    if (first_fitting < kPricesPerPass) high = exponent[first_fitting];
  }
  // The shapes come from a price of code space, which cannot make every
  // trade of a symbol's code against the description's runs: one symbol
  // may still gain by taking a neighbour's length, or by a length the price
  // rules out where the space is almost full.
  uint8_t moved[kMaxSymbols];
  memcpy(moved, lengths, static_cast<size_t>(count));
  MoveOneByOne(counts, count, heaviest_first, moved);
  uint64_t bits = TreeBits(counts, count, moved);
  if (bits < best) {
    best = bits;
    memcpy(lengths, moved, static_cast<size_t>(count));
  }
  return best;
}

}  // namespace compress

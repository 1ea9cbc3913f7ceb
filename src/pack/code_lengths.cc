// Package-merge keeps every level's list as plain weights with a leaf mark, and
// counts afterwards how many leaves of each level the solution takes; the
// smallest weights sit at the front of every list, so a leaf that is taken at
// a level is one of that level's first leaves.
#include "pack/code_lengths.h"

#include <assert.h>

#include <algorithm>
#include <numeric>

namespace pack {

void LimitedCodeLengths(const uint64_t* weights, int count, int max_length,
                        uint8_t* lengths) {
  assert(count >= 2 && max_length <= kMaxCodeLength &&
         count <= (1 << max_length) && "no complete code of that size exists");
  std::vector<int> order(count);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return weights[a] < weights[b]; });
  std::vector<uint64_t> leaves(count);
  for (int i = 0; i < count; ++i) leaves[i] = weights[order[i]];

  // level_weights[l] and level_is_leaf[l] describe the list of level l + 1;
  // the deepest level holds only the leaves.
  std::vector<std::vector<uint64_t>> level_weights(max_length);
  std::vector<std::vector<char>> level_is_leaf(max_length);
  level_weights[max_length - 1] = leaves;
  level_is_leaf[max_length - 1].assign(count, 1);
  for (int level = max_length - 2; level >= 0; --level) {
    const std::vector<uint64_t>& below = level_weights[level + 1];
    std::vector<uint64_t>& list = level_weights[level];
    std::vector<char>& is_leaf = level_is_leaf[level];
    size_t packages = below.size() / 2;
    size_t leaf = 0, package = 0;
    while (leaf < leaves.size() || package < packages) {
      uint64_t package_weight =
          package < packages ? below[2 * package] + below[2 * package + 1] : 0;
      // Leaves go first on equal weight: it keeps codes short where it is free.
      if (package >= packages ||
          (leaf < leaves.size() && leaves[leaf] <= package_weight)) {
        list.push_back(leaves[leaf++]);
        is_leaf.push_back(1);
      } else {
        list.push_back(package_weight);
        is_leaf.push_back(0);
        ++package;
      }
    }
  }

  std::vector<uint8_t> sorted_lengths(count, 0);
  size_t take = 2 * static_cast<size_t>(count) - 2;
  for (int level = 0; level < max_length && take > 0; ++level) {
    size_t leaves_taken = 0;
    for (size_t i = 0; i < take; ++i) leaves_taken += level_is_leaf[level][i];
    for (size_t i = 0; i < leaves_taken; ++i) ++sorted_lengths[i];
    take = 2 * (take - leaves_taken);
  }
  for (int i = 0; i < count; ++i) lengths[order[i]] = sorted_lengths[i];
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
  // Stable order by length, then the values handed out from the longest end.
  std::vector<int> order(count);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return lengths[a] < lengths[b]; });
  uint32_t code = 0, increment = 0;
  int previous = 0;
  for (int p = count - 1; p >= 0; --p) {
    code = (code + increment) & 0xFFFF;
    int length = lengths[order[p]];
    if (length != previous) {
      previous = length;
      increment = 1u << (16 - length);
    }
    uint16_t reversed = 0;
    for (int bit = 0; bit < 16; ++bit) {
      if (code & (1u << bit)) reversed |= static_cast<uint16_t>(1u << (15 - bit));
    }
    codes[order[p]] = reversed;
  }
}

namespace {

// The run bytes of the symbols lo to hi, which must start and end runs of
// equal lengths.
size_t RunBytes(const uint8_t* lengths, int lo, int hi) {
  size_t runs = 0;
  for (int i = lo; i <= hi;) {
    int stretch = 1;
    while (i + stretch <= hi && lengths[i + stretch] == lengths[i]) ++stretch;
    runs += static_cast<size_t>((stretch + 15) / 16);
    i += stretch;
  }
  return runs;
}

// Widens lo..hi to whole stretches of equal lengths.
void Widen(const uint8_t* lengths, int count, int* lo, int* hi) {
  while (*lo > 0 && lengths[*lo - 1] == lengths[*lo]) --*lo;
  while (*hi + 1 < count && lengths[*hi + 1] == lengths[*hi]) ++*hi;
}

// Swapping two symbols' lengths keeps the code complete; it costs the
// difference of their counts times the difference of their lengths, and can
// save description bytes when it joins runs. Rare symbols of a text, whose
// exact lengths matter little, thus line up into long runs.
void JoinRuns(const uint64_t* counts, int count, uint8_t* lengths) {
  for (int pass = 0; pass < 8; ++pass) {
    bool improved = false;
    for (int side = 0; side < 2 * count - 2; ++side) {
      // Each boundary is tried from both sides: symbol j takes the length of
      // its neighbour n.
      int j = side < count - 1 ? side + 1 : side - count + 1;
      int n = side < count - 1 ? j - 1 : j + 1;
      if (lengths[j] == lengths[n]) continue;
      uint8_t wanted = lengths[n];
      int tries = 0;
      for (int k = 0; k < count && tries < 16; ++k) {
        if (lengths[k] != wanted || k == n) continue;
        int64_t data = (static_cast<int64_t>(counts[j]) - static_cast<int64_t>(counts[k])) *
                       (static_cast<int64_t>(wanted) - lengths[j]);
        if (data >= 8) continue;
        ++tries;
        int lo = std::min(j, k), hi = std::max(j, k);
        // Widen on the present lengths; the same ends serve after the swap.
        int lo1 = std::max(lo - 1, 0), hi1 = std::min(lo + 1, count - 1);
        int lo2 = std::max(hi - 1, 0), hi2 = std::min(hi + 1, count - 1);
        Widen(lengths, count, &lo1, &hi1);
        Widen(lengths, count, &lo2, &hi2);
        bool joined = lo2 <= hi1 + 1;
        size_t before = joined ? RunBytes(lengths, std::min(lo1, lo2), std::max(hi1, hi2))
                               : RunBytes(lengths, lo1, hi1) + RunBytes(lengths, lo2, hi2);
        std::swap(lengths[j], lengths[k]);
        size_t after = joined ? RunBytes(lengths, std::min(lo1, lo2), std::max(hi1, hi2))
                              : RunBytes(lengths, lo1, hi1) + RunBytes(lengths, lo2, hi2);
        if (data + 8 * (static_cast<int64_t>(after) - static_cast<int64_t>(before)) < 0) {
          improved = true;
          break;
        }
        std::swap(lengths[j], lengths[k]);
      }
    }
    if (!improved) break;
  }
}

}  // namespace

uint64_t ChooseTree(const uint64_t* counts, int count, uint8_t* lengths) {
  int shortest_limit = 1;
  while ((1 << shortest_limit) < count) ++shortest_limit;
  auto total_bits = [&](const uint8_t* trial) {
    uint64_t bits = 8 * DescriptionSize(trial, count);
    for (int s = 0; s < count; ++s) bits += counts[s] * trial[s];
    return bits;
  };
  // Every limit gives other lengths and other runs; the two best go on to
  // have their runs joined, which is the costly step.
  std::vector<std::vector<uint8_t>> trials;
  std::vector<std::pair<uint64_t, size_t>> ranked;
  for (int limit = shortest_limit; limit <= kMaxCodeLength; ++limit) {
    trials.emplace_back(count);
    LimitedCodeLengths(counts, count, limit, trials.back().data());
    if (trials.size() > 1 && trials.back() == trials[trials.size() - 2]) {
      trials.pop_back();
      continue;
    }
    ranked.emplace_back(total_bits(trials.back().data()), trials.size() - 1);
  }
  std::sort(ranked.begin(), ranked.end());
  uint64_t best = UINT64_MAX;
  for (size_t r = 0; r < ranked.size() && r < 2; ++r) {
    std::vector<uint8_t>& trial = trials[ranked[r].second];
    JoinRuns(counts, count, trial.data());
    uint64_t bits = total_bits(trial.data());
    if (bits < best) {
      best = bits;
      std::copy(trial.begin(), trial.end(), lengths);
    }
  }
  return best;
}

}  // namespace pack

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

uint64_t ChooseTree(const uint64_t* counts, int count, uint8_t* lengths) {
  int shortest_limit = 1;
  while ((1 << shortest_limit) < count) ++shortest_limit;
  uint64_t best = UINT64_MAX;
  std::vector<uint8_t> trial(count);
  for (int limit = shortest_limit; limit <= kMaxCodeLength; ++limit) {
    LimitedCodeLengths(counts, count, limit, trial.data());
    uint64_t bits = 8 * DescriptionSize(trial.data(), count);
    for (int s = 0; s < count; ++s) bits += counts[s] * trial[s];
    if (bits < best) {
      best = bits;
      std::copy(trial.begin(), trial.end(), lengths);
    }
  }
  return best;
}

}  // namespace pack

#include "pack/match_finder.h"

#include <assert.h>
#include <string.h>

#include <algorithm>

namespace pack {
namespace {

constexpr int kHashBits = 16;
constexpr int kChainSize = 1 << 14;
constexpr int64_t kNoPosition = INT64_MIN / 2;
// Room for one block, its lookahead and the history before it; the slack
// past the end lets the comparison loop read whole words.
constexpr size_t kWindowSize = kLargeDictionary + 2 * MatchFinder::kBlockSize + 1024;
constexpr size_t kSlack = 16;

uint32_t HashOf(const uint8_t* p) {
  uint32_t v = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
               (static_cast<uint32_t>(p[2]) << 16);
  return (v * 2654435761u) >> (32 - kHashBits);
}

// Bytes that agree at a and b, up to limit.
int CommonLength(const uint8_t* a, const uint8_t* b, int limit) {
  int n = 0;
  while (n + 8 <= limit) {
    uint64_t x, y;
    memcpy(&x, a + n, 8);
    memcpy(&y, b + n, 8);
    if (x != y) return n + (__builtin_ctzll(x ^ y) >> 3);
    n += 8;
  }
  while (n < limit && a[n] == b[n]) ++n;
  return n;
}

}  // namespace

MatchFinder::MatchFinder(const MatchEffort& effort)
    : effort_(effort),
      window_(kWindowSize + kSlack, 0),
      base_(-kLargeDictionary),
      inserted_(-kLargeDictionary),
      head_(size_t{1} << kHashBits, kNoPosition),
      pair_head_(size_t{1} << 16, kNoPosition),
      chain_(kChainSize, 0) {}

size_t MatchFinder::Append(const uint8_t* data, size_t size) {
  if (Index(end_) == kWindowSize) Slide();
  size_t room = kWindowSize - Index(end_);
  size_t n = std::min(room, size);
  memcpy(&window_[Index(end_)], data, n);
  end_ += static_cast<int64_t>(n);
  return n;
}

void MatchFinder::Slide() {
  // Keep the history the next search may reach back into.
  int64_t keep_from = std::max(base_, next_ - kLargeDictionary);
  size_t from = Index(keep_from);
  memmove(window_.data(), window_.data() + from, Index(end_) - from);
  base_ = keep_from;
  memset(window_.data() + Index(end_), 0, window_.size() - Index(end_));
}

size_t MatchFinder::ReadyCount(bool at_end) const {
  int64_t ready = at_end ? end_ - next_ : end_ - next_ - kLongestMatch;
  return ready > 0 ? static_cast<size_t>(ready) : 0;
}

void MatchFinder::InsertUpTo(int64_t end) {
  for (; inserted_ < end; ++inserted_) {
    const uint8_t* p = &window_[Index(inserted_)];
    if (inserted_ + 1 < end_) pair_head_[p[0] | (p[1] << 8)] = inserted_;
    if (inserted_ + 2 >= end_) continue;
    uint32_t h = HashOf(p);
    int64_t delta = inserted_ - head_[h];
    chain_[inserted_ & (kChainSize - 1)] =
        delta <= kLargeDictionary ? static_cast<uint16_t>(delta) : 0;
    head_[h] = inserted_;
  }
}

MatchInfo MatchFinder::Search(int64_t position, const MatchInfo& before) {
  MatchInfo info{};
  int limit = static_cast<int>(std::min<int64_t>(kLongestMatch, end_ - position));
  if (limit < 2) return info;
  const uint8_t* here = &window_[Index(position)];
  int64_t pair = pair_head_[here[0] | (here[1] << 8)];
  if (position - pair <= kLargeDictionary) {
    info.distance_pair = static_cast<uint16_t>(position - pair);
  }
  if (limit < 3) return info;

  // Inside a long match the same distance still gives a long match: taking it
  // keeps runs and repeated blocks from costing a full search per byte.
  int nice = effort_.nice_length;
  if (before.length[0] > nice) {
    info.length[0] = static_cast<uint16_t>(before.length[0] - 1);
    info.distance[0] = before.distance[0];
    return info;
  }

  int best = 2;
  int found = 0;
  int64_t candidate = head_[HashOf(here)];
  for (int steps = effort_.chain_limit; steps > 0; --steps) {
    int64_t distance = position - candidate;
    if (distance > kLargeDictionary) break;
    const uint8_t* there = &window_[Index(candidate)];
    if (there[best] == here[best] && there[0] == here[0]) {
      int length = CommonLength(there, here, limit);
      if (length > best) {
        best = length;
        // A full list keeps its shortest entries and the longest match.
        if (found == kMatchCandidates) --found;
        info.length[found] = static_cast<uint16_t>(length);
        info.distance[found] = static_cast<uint16_t>(distance);
        ++found;
        if (length >= nice || length == limit) break;
      }
    }
    uint16_t step = chain_[candidate & (kChainSize - 1)];
    if (step == 0) break;
    candidate -= step;
  }
  return info;
}

void MatchFinder::FindNext(size_t count, MatchInfo* out, const uint8_t** bytes) {
  assert(count <= ReadyCount(true));
  *bytes = &window_[Index(next_)];
  for (size_t i = 0; i < count; ++i) {
    InsertUpTo(next_);
    last_ = Search(next_, last_);
    out[i] = last_;
    ++next_;
  }
}

}  // namespace pack

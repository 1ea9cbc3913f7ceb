// A position's three-byte hash keeps only its latest place: the nearest
// three-byte match is the only one of that length worth sending, since any
// longer match shares four bytes and is found on the four-byte chain, which
// thus holds few candidates that cannot lead anywhere.
#include "compress/match_finder.h"

#include <assert.h>
#include <string.h>

#include <algorithm>

namespace compress {
namespace {

constexpr int kHash4Bits = 15;
constexpr int kHash3Bits = 14;
constexpr int kChainSize = 1 << 14;
// The history positions entered at the start of an entry. The history is
// all zeros, so the nearest ones give every match it offers.
constexpr int kHistoryInserted = 16;
// Room for one block, its lookahead and the history before it.
constexpr size_t kWindowSize =
    kLargeDictionary + 2 * MatchFinder::kBlockSize + 1024;
// Stamps are renormalised before they could pass this.
constexpr int64_t kStampLimit = int64_t{3} << 30;
constexpr uint32_t kStampShift = uint32_t{1} << 31;
// A match at most this far back that covers at least kRunTail bytes is a run
// of a short pattern, whose longer matches are looked for from its end.
constexpr uint16_t kShortPeriod = 4;
constexpr int kRunTail = 16;
// The longest match that no variant sends with the extra length byte.
constexpr int kLongestPlainLength = 64;

uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}

uint32_t Hash4(const uint8_t* p) {
  return (Load32(p) * 2654435761u) >> (32 - kHash4Bits);
}
uint32_t Hash3(const uint8_t* p) {
  return ((Load32(p) << 8) * 2246822519u) >> (32 - kHash3Bits);
}
uint32_t Pair(const uint8_t* p) { return p[0] | (p[1] << 8); }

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

MatchFinder::MatchFinder()
    : window_(kWindowSize + 8, 0),
      head4_(size_t{1} << kHash4Bits, 0),
      head3_(size_t{1} << kHash3Bits, 0),
      head2_(size_t{1} << 16, 0),
      chain_(kChainSize, 0) {}

void MatchFinder::Reset(const MatchEffort& effort) {
  effort_ = effort;
  // Far enough past the last entry's stamps that none of them is in reach.
  stamp_offset_ = end_ + stamp_offset_ + 4 * kLargeDictionary;
  if (stamp_offset_ + kLargeDictionary > kStampLimit) {
    std::fill(head4_.begin(), head4_.end(), 0);
    std::fill(head3_.begin(), head3_.end(), 0);
    std::fill(head2_.begin(), head2_.end(), 0);
    stamp_offset_ = 4 * kLargeDictionary;
  }
  base_ = -kLargeDictionary;
  end_ = 0;
  next_ = 0;
  inserted_ = -kHistoryInserted;
  memset(window_.data(), 0, kLargeDictionary + 8);
  previous_ = Previous();
  pairs_ = true;
}

size_t MatchFinder::Append(const uint8_t* data, size_t size) {
  if (Index(end_) == kWindowSize) Slide();
  size_t room = kWindowSize - Index(end_);
  size_t n = std::min(room, size);
  memcpy(&window_[Index(end_)], data, n);
  end_ += static_cast<int64_t>(n);
  // The three-byte hash reads a fourth byte: keep it defined.
  memset(&window_[Index(end_)], 0, 4);
  return n;
}

void MatchFinder::Slide() {
  // Keep the history the next search may reach back into.
  int64_t keep_from = std::max(base_, next_ - kLargeDictionary);
  size_t from = Index(keep_from);
  memmove(window_.data(), window_.data() + from, Index(end_) - from);
  base_ = keep_from;
}

void MatchFinder::Renormalise() {
  // Stamps more than a dictionary back only have to stay out of reach.
  auto shift = [](std::vector<uint32_t>& table) {
    for (uint32_t& stamp : table)
      stamp = stamp > kStampShift ? stamp - kStampShift : 0;
  };
  shift(head4_);
  shift(head3_);
  shift(head2_);
  stamp_offset_ -= kStampShift;
}

size_t MatchFinder::ReadyCount(bool at_end) const {
  int64_t ready = at_end ? end_ - next_ : end_ - next_ - kLongestMatch;
  return ready > 0 ? static_cast<size_t>(ready) : 0;
}

void MatchFinder::InsertUpTo(int64_t end) {
  if (end <= inserted_) return;
  if (end + stamp_offset_ > kStampLimit) Renormalise();
  // The tables in locals: stores through them could otherwise alias the
  // finder's own fields, which would be read again for every position.
  uint32_t* const head2 = head2_.data();
  uint32_t* const head3 = head3_.data();
  uint32_t* const head4 = head4_.data();
  uint16_t* const chain = chain_.data();
  const uint8_t* p = &window_[Index(inserted_)];
  uint32_t stamp = StampOf(inserted_);
  auto insert4 = [&] {
    uint32_t& head = head4[Hash4(p)];
    uint32_t delta = stamp - head;
    chain[stamp & (kChainSize - 1)] = head != 0 && delta <= kLargeDictionary
                                          ? static_cast<uint16_t>(delta)
                                          : 0;
    head = stamp;
  };
  // All but the input's last three bytes have four bytes from them on.
  const int64_t full = std::min(end, end_ - 3);
  int64_t at = inserted_;
  if (pairs_) {
    for (; at < full; ++at, ++p, ++stamp) {
      head2[Pair(p)] = stamp;
      head3[Hash3(p)] = stamp;
      insert4();
    }
  } else {
    for (; at < full; ++at, ++p, ++stamp) {
      head3[Hash3(p)] = stamp;
      insert4();
    }
  }
  for (; at < end; ++at, ++p, ++stamp) {
    int64_t left = end_ - at;
    if (left >= 2 && pairs_) head2[Pair(p)] = stamp;
    if (left >= 3) head3[Hash3(p)] = stamp;
    if (left >= 4) insert4();
  }
  inserted_ = end;
}

int MatchFinder::Search(int64_t position, const Previous& previous,
                        int shortest, uint16_t* length, uint16_t* distance,
                        uint16_t* distance_pair) {
  *distance_pair = 0;
  int limit =
      static_cast<int>(std::min<int64_t>(kLongestMatch, end_ - position));
  if (limit < 2) return 0;
  const uint8_t* here = &window_[Index(position)];
  uint32_t stamp = StampOf(position);
  if (pairs_) {
    uint32_t pair = head2_[Pair(here)];
    if (pair != 0 && stamp - pair <= kLargeDictionary)
      *distance_pair = static_cast<uint16_t>(stamp - pair);
  }
  if (limit < 3) return 0;

  int nice = effort_.nice_length;
  // Inside a long match the same distance still gives a long match: taking it
  // keeps runs and repeated blocks from costing a full search per byte. The
  // bytes before the previous match's end are known to agree, so only its
  // new end needs looking at. The small dictionary needs a match of its own
  // there too, or it would see none for as long as the longest lies beyond
  // its reach; without one, the position is searched as any other.
  if (previous.longest > nice && previous.near_longest > nice) {
    auto extend = [&](int previous_length, int d) {
      int known = previous_length - 1;
      return known +
             CommonLength(here - d + known, here + known, limit - known);
    };
    int found = 0;
    if (previous.near_distance != previous.distance) {
      length[0] = static_cast<uint16_t>(
          extend(previous.near_longest, previous.near_distance));
      distance[0] = static_cast<uint16_t>(previous.near_distance);
      found = 1;
    }
    int l = extend(previous.longest, previous.distance);
    if (found == 0 || l >= length[0]) {
      length[found] = static_cast<uint16_t>(l);
      distance[found] = static_cast<uint16_t>(previous.distance);
      ++found;
    }
    return found;
  }

  int best = std::max(2, shortest);
  int found = 0;
  auto consider = [&](uint32_t d) {
    const uint8_t* there = here - d;
    if (there[best] != here[best] || there[0] != here[0]) return false;
    int l = CommonLength(there, here, limit);
    // A match long enough for the extra length byte is copied two bytes at
    // a time by some decoders, which repeats the byte before it only for a
    // distance of 2 or more; a run gives the same match one byte further.
    if (d == 1 && l > kLongestPlainLength) {
      if (here[-2] == here[-1]) {
        d = 2;
      } else {
        l = kLongestPlainLength;
      }
    }
    if (l <= best) return false;
    best = l;
    // A full list keeps its shortest entries and the longest match.
    if (found == kMatchCandidates) --found;
    length[found] = static_cast<uint16_t>(l);
    distance[found] = static_cast<uint16_t>(d);
    ++found;
    return best >= nice || best == limit;
  };
  // Walks the four-byte chain from `candidate` (a stamp), offering each
  // place at `offset` bytes before it, until the walk is long enough.
  // No place (a stamp of 0) lies beyond reach, as every live stamp is
  // larger than a dictionary. Most places end before the best length: the
  // four bytes that end it tell without a call, and far more surely than its
  // last byte alone, whose misses the processor cannot predict.
  const uint16_t* const chain = chain_.data();
  auto walk = [&](uint32_t candidate, uint32_t offset, uint32_t nearest) {
    const uint8_t* const at = here;
    const uint32_t origin = stamp + offset;
    uint32_t d = origin - candidate;
    int tail = best >= 3 ? best - 3 : 0;
    uint32_t want = Load32(at + tail);
    for (int steps = effort_.chain_limit; d <= kLargeDictionary;) {
      if (d > nearest && Load32(at + tail - static_cast<int>(d)) == want) {
        if (consider(d)) return;
        tail = best >= 3 ? best - 3 : 0;
        want = Load32(at + tail);
      }
      if (--steps <= 0) return;
      uint32_t step = chain[(origin - d) & (kChainSize - 1)];
      if (step == 0) return;
      d += step;
    }
  };
  uint32_t three = head3_[Hash3(here)];
  bool done = three != 0 && stamp - three <= kLargeDictionary &&
              consider(stamp - three);
  if (!done && limit >= 4) walk(head4_[Hash4(here)], 0, 0);
  // In a run of one byte, or of a short pattern (a colour of three bytes),
  // the chain holds every place in the run, so it never reaches the row
  // above, whose run ends where this one does and goes on beyond it. Only a
  // place whose bytes end the run the same way can be longer: the chain of
  // the run's last bytes and the one after it holds those, and little else.
  if (found > 0 && best < limit && best >= kRunTail &&
      distance[found - 1] <= kShortPeriod) {
    uint32_t tail = static_cast<uint32_t>(best - 3);
    walk(head4_[Hash4(here + tail)], tail, distance[found - 1]);
  }
  // A long match of the position before that the search did not reach is
  // still there, one byte shorter at most. As long as the longest found, it
  // is kept beside it: in a picture the row above may be sent more cheaply
  // than a run's short distance, when rows are what most matches copy.
  if (previous.longest > nice) {
    const uint32_t d = static_cast<uint32_t>(previous.distance);
    const int before = best;
    consider(d);
    if (best > before) {
      // Keep every candidate nearer than the ones after it.
      int kept = 0;
      for (int k = 0; k < found; ++k) {
        if (k + 1 < found && distance[k] >= distance[found - 1]) continue;
        length[kept] = length[k];
        distance[kept++] = distance[k];
      }
      found = kept;
    } else if (best == before && found > 0 && found < kMatchCandidates &&
               d > distance[found - 1] &&
               CommonLength(here - d, here, limit) == best) {
      length[found] = static_cast<uint16_t>(best);
      distance[found++] = static_cast<uint16_t>(d);
    }
  }
  return found;
}

MatchInfo MatchFinder::SearchAt(int64_t position, int shortest) {
  InsertUpTo(position);
  MatchInfo info;
  int found = Search(position, Previous(), shortest, info.length, info.distance,
                     &info.distance_pair);
  for (int k = found; k < kMatchCandidates; ++k) info.length[k] = 0;
  return info;
}

void MatchFinder::FindNext(size_t count, MatchList* out,
                           const uint8_t** bytes) {
  assert(count <= ReadyCount(true));
  *bytes = &window_[Index(next_)];
  out->first.resize(count + 1);
  out->distance_pair.resize(count);
  out->match.resize(count * 2 + kMatchCandidates);
  uint32_t used = 0;
  for (size_t i = 0; i < count; ++i) {
    InsertUpTo(next_);
    if (out->match.size() < used + kMatchCandidates)
      out->match.resize(2 * out->match.size());
    uint16_t length[kMatchCandidates], distance[kMatchCandidates];
    int found =
        Search(next_, previous_, 2, length, distance, &out->distance_pair[i]);
    out->first[i] = used;
    uint32_t* match = &out->match[used];
    previous_ = Previous();
    for (int k = 0; k < found; ++k) {
      match[k] = static_cast<uint32_t>(length[k]) << 16 | distance[k];
      if (distance[k] <= kSmallDictionary) {
        previous_.near_longest = length[k];
        previous_.near_distance = distance[k];
      }
    }
    if (found > 0) {
      previous_.longest = length[found - 1];
      previous_.distance = distance[found - 1];
    }
    used += static_cast<uint32_t>(found);
    ++next_;
  }
  out->first[count] = used;
}

}  // namespace compress

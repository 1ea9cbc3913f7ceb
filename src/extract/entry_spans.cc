// The claims are disjoint, so ordered by their starts they are ordered by
// their ends too, and a new stretch can only overlap the last claim that
// starts before the new one ends. They are kept as one sorted array and a
// short unsorted tail of the latest claims: a claim costs a binary search and
// a look at the tail, and the tail is merged into the array when it fills.
// Archives list their entries in file order as a rule, and then each claim
// joins the one before it and the array holds a single record; in any other
// order the merges cost at most N * N / (2 * kTail) moves of 8 bytes, some
// sixteen million for the largest directory.
#include "extract/entry_spans.h"

#include <stddef.h>
#include <string.h>

#include "console/console.h"
#include "platform/platform.h"

namespace extract {
namespace {

struct Span {
  uint32_t begin;
  uint32_t end;  // at most the end of a 32-bit file
};

constexpr size_t kTail = 128;
constexpr size_t kFirstCapacity = 256;

Span* g_spans = nullptr;  // the sorted claims, then the tail
size_t g_sorted = 0;
size_t g_tail = 0;
size_t g_capacity = 0;

bool Overlap(const Span& a, const Span& b) {
  return a.begin < b.end && b.begin < a.end;
}

bool OverlapsSorted(const Span& span) {
  // The last claim that starts before `span` ends.
  size_t low = 0, high = g_sorted;
  while (low < high) {
    const size_t middle = low + (high - low) / 2;
    if (g_spans[middle].begin < span.end) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low != 0 && g_spans[low - 1].end > span.begin;
}

// Sorts the tail (insertion sort: it is short and mostly in order already)
// and merges it into the sorted claims from the back, in place.
void MergeTail() {
  Span* tail = g_spans + g_sorted;
  for (size_t i = 1; i < g_tail; ++i) {
    const Span moving = tail[i];
    size_t j = i;
    for (; j > 0 && tail[j - 1].begin > moving.begin; --j)
      tail[j] = tail[j - 1];
    tail[j] = moving;
  }
  Span sorted_tail[kTail];
  memcpy(sorted_tail, tail, g_tail * sizeof(Span));
  size_t from_sorted = g_sorted, from_tail = g_tail, to = g_sorted + g_tail;
  while (from_tail != 0) {
    if (from_sorted != 0 &&
        g_spans[from_sorted - 1].begin > sorted_tail[from_tail - 1].begin) {
      g_spans[--to] = g_spans[--from_sorted];
    } else {
      g_spans[--to] = sorted_tail[--from_tail];
    }
  }
  g_sorted += g_tail;
  g_tail = 0;
}

void MakeRoom() {
  if (g_sorted + g_tail < g_capacity) return;
  const size_t wanted = g_capacity ? 2 * g_capacity : kFirstCapacity;
  void* grown =
      g_spans ? platform::Os().Reallocate(g_spans, wanted * sizeof(Span))
              : platform::Os().Allocate(wanted * sizeof(Span),
                                        platform::MemoryKind::kSystemBlock);
  if (grown == nullptr) console::FatalError(7, "Insufficient Memory");
  g_spans = static_cast<Span*>(grown);
  g_capacity = wanted;
}

}  // namespace

bool ClaimSpan(uint32_t begin, uint64_t end) {
  Span span = {begin,
               end < UINT32_MAX ? static_cast<uint32_t>(end) : UINT32_MAX};
  // The claim stored last, when this one starts at its end or within a gap
  // too short for another claim: the two become one, checked with the gap.
  Span* last =
      g_sorted + g_tail != 0 ? &g_spans[g_sorted + g_tail - 1] : nullptr;
  const bool joins = last != nullptr && span.begin >= last->end &&
                     span.begin - last->end < kShortestClaim &&
                     span.end > last->end;
  if (joins) span.begin = last->end;
  if (OverlapsSorted(span)) return false;
  for (size_t i = 0; i < g_tail; ++i) {
    if (Overlap(g_spans[g_sorted + i], span)) return false;
  }
  if (joins) {
    // The last claim is the last of the sorted ones or of the unsorted
    // tail; a later end keeps either in order.
    last->end = span.end;
    return true;
  }
  MakeRoom();
  g_spans[g_sorted + g_tail++] = span;
  if (g_tail == kTail) MergeTail();
  return true;
}

namespace internal {

size_t RecordCount() { return g_sorted + g_tail; }

void ForgetSpans() {
  if (g_spans != nullptr) platform::Os().Release(g_spans);
  g_spans = nullptr;
  g_sorted = g_tail = g_capacity = 0;
}

}  // namespace internal
}  // namespace extract

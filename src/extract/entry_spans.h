// The stretches of the archive that the entries of this run have claimed:
// each from its local header to the end of its data. A stretch that overlaps
// one already claimed is refused, so that no byte of compressed data is
// decoded for two entries: otherwise one small stream, named by thousands of
// central headers, would expand thousands of times (a bomb by overlap).
#ifndef VORDEX_EXTRACT_ENTRY_SPANS_H_
#define VORDEX_EXTRACT_ENTRY_SPANS_H_

#include <stdint.h>

namespace extract {

// Claims [begin, end) when it overlaps no stretch claimed before and returns
// true; returns false (and claims nothing) otherwise. Memory and time stay
// linear in the number of claims, in any order of positions. May end the
// run with fatal error 7 when no memory can be had for the bookkeeping.
bool ClaimSpan(uint32_t begin, uint64_t end);

namespace internal {
// Forgets every claim and gives its memory back (fuzzing runs many times).
void ForgetSpans();
}  // namespace internal

}  // namespace extract

#endif  // VORDEX_EXTRACT_ENTRY_SPANS_H_

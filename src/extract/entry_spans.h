// The stretches of the archive that the entries of this run have claimed:
// each from its local header to the end of its data. A stretch that overlaps
// one already claimed is refused, so that no byte of compressed data is
// decoded for two entries: otherwise one small stream, named by thousands of
// central headers, would expand thousands of times (a bomb by overlap).
#ifndef VORDEX_EXTRACT_ENTRY_SPANS_H_
#define VORDEX_EXTRACT_ENTRY_SPANS_H_

#include <stddef.h>
#include <stdint.h>

namespace extract {

// A claim is a local header and what follows it: at least this long, or it
// runs to the end of the file. A gap shorter than this between two claims
// therefore holds no third claim and is kept with the claim before it (a
// data descriptor), so that entries that follow one another in the file
// need one record between them all, however many there are.
inline constexpr uint32_t kShortestClaim = 30;

// Claims [begin, end) when it overlaps no stretch claimed before and returns
// true; returns false (and claims nothing) otherwise. Memory and time stay
// linear in the number of claims, in any order of positions. May end the
// run with fatal error 7 when no memory can be had for the bookkeeping.
bool ClaimSpan(uint32_t begin, uint64_t end);

namespace internal {
// The claims kept apart: what the bookkeeping holds in memory.
size_t RecordCount();
// Forgets every claim and gives its memory back (fuzzing runs many times).
void ForgetSpans();
}  // namespace internal

}  // namespace extract

#endif  // VORDEX_EXTRACT_ENTRY_SPANS_H_

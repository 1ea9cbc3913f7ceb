// The decoder of shrunk entries: LZW over 8,192 codes of 9 to 13 bits, with
// the escape code 256 that widens the codes (sub-code 1) or frees every code
// that is no other code's prefix (sub-code 2, a partial clear).
#ifndef VORDEX_DECOMPRESS_UNSHRINK_H_
#define VORDEX_DECOMPRESS_UNSHRINK_H_

#include <stdint.h>

#include "decompress/decompress_io.h"

namespace decompress {

enum class UnshrinkResult { kEndOfData = 0, kInvalidData = 1 };

// Decodes one shrunk entry until its compressed data is exhausted or its
// output reaches `uncompressed_size`, the most that reaches the sink (as with
// explode, a lying size is left to the CRC check). The archive is positioned
// at the first data byte. Output reaches `sink` in
// pieces of S bytes as they complete, except the last 1 to 2,048 bytes,
// which stay pending so that the caller can report invalid data before they
// reach the sink; FinishUnshrink then passes them on.
//
// kInvalidData: an escape with a sub-code other than 1 or 2, codes widened
// past 13 bits, or no free code left for a new string. What was decoded up to
// that point is still output.
[[nodiscard]] UnshrinkResult Unshrink(CompressedSource& source,
                                      OutputSink& sink,
                                      const WorkBuffers& buffers,
                                      uint32_t compressed_size,
                                      uint32_t uncompressed_size);

// Clears the code table for the next entry and passes the pending bytes to
// the sink, then the final piece (0 to S - 1 bytes). Once per Unshrink; a
// second call does nothing.
void FinishUnshrink();

namespace internal {

// Unshrink by the step-by-step decoder alone, which walks every string's
// chain: the reference that the tests hold the fast decoder to. Its output
// is not cut to a size.
[[nodiscard]] UnshrinkResult UnshrinkStepByStep(CompressedSource& source,
                                                OutputSink& sink,
                                                const WorkBuffers& buffers,
                                                uint32_t compressed_size);

// Whether the code table is as a new entry expects it: every mark, prefix
// and suffix of codes 256 to 8,191 zero.
bool CodeTableIsClear();

}  // namespace internal
}  // namespace decompress

#endif  // VORDEX_DECOMPRESS_UNSHRINK_H_

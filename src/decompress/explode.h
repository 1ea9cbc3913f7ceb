// The decoder of imploded entries: LZ77 over a dictionary of 4,096 or 8,192
// bytes, with literals, match lengths and the upper distance bits coded by
// Shannon-Fano trees (explode_tables.h).
#ifndef VORDEX_DECOMPRESS_EXPLODE_H_
#define VORDEX_DECOMPRESS_EXPLODE_H_

#include <stdint.h>

#include "decompress/decompress_io.h"

namespace decompress {

enum class ExplodeResult {
  kDecoded,
  kBadLiteralTree,
  kBadLengthOrDistanceTree
};

// Decodes one imploded entry (flags bit 1: 8K dictionary, bit 2: literal
// tree). kDecoded: all output, cut to uncompressed_size, has reached the
// sink, including the final piece. On a bad tree nothing is decoded, emitted
// or flushed.
//
// Decoding runs until the compressed data is exhausted: exactly the steps
// whose bits lie wholly within the data are decoded. Bits that no code of a
// tree begins with (possible only with a tree that does not fill its code
// space) end the decoding as the end of the data would.
[[nodiscard]] ExplodeResult ExplodeEntry(
    CompressedSource& source, OutputSink& sink, const WorkBuffers& buffers,
    uint16_t flags, uint32_t compressed_size, uint32_t uncompressed_size);

namespace internal {
// How many fresh bytes the history takes between two slides for a work
// buffer size S: a multiple of S, so that every piece goes to the sink
// straight from the history.
uint32_t FreshAreaSize(uint32_t window_size);
}  // namespace internal

}  // namespace decompress

#endif  // VORDEX_DECOMPRESS_EXPLODE_H_

// Plain transcriptions of the two methods' decoding rules, written for
// clarity and nothing else: byte-at-a-time input through 2,048-byte staged
// pieces, the shrunk reader's byte rules, tables rebuilt for every entry,
// output appended a byte at a time, and tree codes matched by searching the
// symbols. The tests hold the fast decoders to them on crafted and random
// streams.
#ifndef VORDEX_TESTS_UNIT_DECOMPRESS_REFERENCE_DECODERS_H_
#define VORDEX_TESTS_UNIT_DECOMPRESS_REFERENCE_DECODERS_H_

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "test_support.h"

namespace decompress_test {

struct ReferenceResult {
  int result = 0;  // 0 end of data, 1 invalid (unshrink); explode: 0, 1, 2
  Bytes bytes;
  size_t history_reads =
      0;  // explode: match bytes copied from the zero history
};

// `source` serves the archive reads, as in the product.
ReferenceResult ReferenceUnshrink(MemorySource& source, uint32_t size,
                                  uint32_t work_size = 63488);
ReferenceResult ReferenceExplode(MemorySource& source, uint32_t size,
                                 uint16_t flags, uint32_t uncompressed,
                                 uint32_t work_size = 63488);

// The same on a whole entry's compressed data.
ReferenceResult ReferenceUnshrink(const Bytes& data);
ReferenceResult ReferenceExplode(const Bytes& data, uint16_t flags,
                                 uint32_t uncompressed);

}  // namespace decompress_test

#endif  // VORDEX_TESTS_UNIT_DECOMPRESS_REFERENCE_DECODERS_H_

// Copies within an output buffer with the result of a byte-by-byte copy from
// the lowest address up, where a source that overlaps the destination
// repeats the bytes just written. Both decoders use it: explode for its
// matches, unshrink for strings found earlier in its output.
//
// The copies move 8 bytes at a time and may write up to 15 bytes past the
// end of the copy, or 31 where the caller asks for 32 bytes before any test
// of the length; every buffer they work in keeps that much slack.
#ifndef VORDEX_DECOMPRESS_MATCH_COPY_H_
#define VORDEX_DECOMPRESS_MATCH_COPY_H_

#include <stdint.h>
#include <string.h>

namespace decompress {
namespace internal {

inline constexpr uint32_t kCopyOvershoot = 15;
inline constexpr uint32_t kLongCopyOvershoot = 31;

inline void Copy8(uint8_t* to, const uint8_t* from) {
  uint64_t v;
  memcpy(&v, from, 8);
  memcpy(to, &v, 8);
}

// `length` bytes to `to` from `distance` bytes before it (distance >= 1).
//
// `tested_from` is 16, or 0 for a stream whose matches often run longer
// than 16 bytes: its copies then move 32 bytes before they first test the
// length. Where many lengths lie either side of 16 that test would be
// mispredicted on nearly every long match; where few go past it, the test
// is foreseen and the 16 bytes more would only cost.
inline void CopyMatch(uint8_t* to, uint32_t distance, uint32_t length,
                      uint32_t tested_from = 16) {
  const uint8_t* from = to - distance;
  uint8_t* const end = to + length;
  if (__builtin_expect(distance >= 8, 1)) {
    // Each 8-byte load lies wholly before the store it feeds, so it reads
    // bytes that are final: the same bytes a byte loop would read. Most
    // copies take the first two or four moves alone: no loop, whose trip
    // count would be as hard to predict as the lengths.
    Copy8(to, from);
    Copy8(to + 8, from + 8);
    if (length > tested_from) {
      Copy8(to + 16, from + 16);
      Copy8(to + 24, from + 24);
      if (length <= 32) return;
      to += 32;
      from += 32;
      do {
        Copy8(to, from);
        Copy8(to + 8, from + 8);
        to += 16;
        from += 16;
      } while (to < end);
    }
    return;
  }
  if (distance == 1) {
    const uint64_t run = uint64_t{*from} * 0x0101010101010101ull;
    do {
      memcpy(to, &run, 8);
      to += 8;
    } while (to < end);
    return;
  }
  // A short period: the first 8 bytes one by one, each from the byte
  // `distance` before it, unrolled so that no loop depends on the distance.
  // After them the copy reads from the smallest whole number of periods back
  // that is at least 8 bytes, as in the case above.
  static constexpr uint8_t kPeriods[8] = {0, 8, 8, 9, 8, 10, 12, 14};
  for (uint32_t i = 0; i < 8; ++i) to[i] = from[i];
  from = to + 8 - kPeriods[distance];
  to += 8;
  while (to < end) {
    Copy8(to, from);
    to += 8;
    from += 8;
  }
}

// The plain loop that CopyMatch must agree with; kept for the tests.
inline void CopyMatchBytewise(uint8_t* to, uint32_t distance, uint32_t length) {
  for (uint32_t i = 0; i < length; ++i) to[i] = (to - distance)[i];
}

}  // namespace internal
}  // namespace decompress

#endif  // VORDEX_DECOMPRESS_MATCH_COPY_H_

// Copies within an output buffer with the result of a byte-by-byte copy from
// the lowest address up, where a source that overlaps the destination
// repeats the bytes just written. Both decoders use it: explode for its
// matches, unshrink for strings found earlier in its output.
//
// The copies move 8 bytes at a time and may write up to 15 bytes past the
// end of the copy; every buffer they work in keeps that much slack.
#ifndef VORDEX_DECOMPRESS_MATCH_COPY_H_
#define VORDEX_DECOMPRESS_MATCH_COPY_H_

#include <stdint.h>
#include <string.h>

namespace decompress {
namespace internal {

inline constexpr uint32_t kCopyOvershoot = 15;

inline void Copy8(uint8_t* to, const uint8_t* from) {
  uint64_t v;
  memcpy(&v, from, 8);
  memcpy(to, &v, 8);
}

// `length` bytes to `to` from `distance` bytes before it (distance >= 1).
inline void CopyMatch(uint8_t* to, uint32_t distance, uint32_t length) {
  const uint8_t* from = to - distance;
  if (distance >= 8 && length <= 16) {
    // Most copies: two moves and no loop, whose trip count would be as
    // hard to predict as the lengths. The second load may read what the
    // first store wrote, as a byte loop would.
    Copy8(to, from);
    Copy8(to + 8, from + 8);
    return;
  }
  uint8_t* const end = to + length;
  if (distance >= 8) {
    // Each 8-byte load lies wholly before the store it feeds, so it reads
    // bytes that are final: the same bytes a byte loop would read.
    do {
      Copy8(to, from);
      to += 8;
      from += 8;
    } while (to < end);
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
  // A short period: widen it to a multiple of itself of 8 or more, after
  // laying down byte by byte the bytes that the wider period reads first.
  uint32_t period = distance;
  while (period < 8) period += distance;
  for (uint32_t head = period - distance; head != 0 && to < end; --head) {
    *to = *(to - distance);
    ++to;
  }
  from = to - period;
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

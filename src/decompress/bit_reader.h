// The bit reader both decoders share: a 64-bit buffer over the staged input,
// least significant bit first. The decoders keep it in a local so that its
// fields live in registers; everything here is inline for that reason, and
// only RefillStaging (once per archive read) is an out-of-line call.
//
// While at least 8 staged bytes remain, a refill tops the buffer up to 56 or
// more bits with one unaligned load. Near the end of the staged bytes it
// takes a byte at a time, so that no load reads past the block and no
// archive read happens before a code needs its bytes. The two decoders end
// differently when the data runs out: explode pads with zero bits and
// counts them (RefillPadded), unshrink stops at the code that lacks bytes
// (FillForCode).
#ifndef VORDEX_DECOMPRESS_BIT_READER_H_
#define VORDEX_DECOMPRESS_BIT_READER_H_

#include <stdint.h>
#include <string.h>

#include "decompress/decompress_io.h"

#define VORDEX_LIKELY(x) __builtin_expect(!!(x), 1)
#define VORDEX_UNLIKELY(x) __builtin_expect(!!(x), 0)
// For the steps of a decoding loop, which must become part of it: their
// state object lives in registers only while its address stays in the loop.
#define VORDEX_ALWAYS_INLINE inline __attribute__((always_inline))

namespace decompress {
namespace internal {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the unaligned loads take the first byte as the low byte");

inline uint64_t LoadLittle64(const uint8_t* p) {
  uint64_t v;
  memcpy(&v, p, sizeof v);
  return v;
}

struct BitReader {
  // The next bit of the stream is bit 0. Bits at and above `count` are either
  // zero or the true bits of the bytes at `next`, so OR-ing those bytes in
  // again is harmless.
  uint64_t bits = 0;
  uint32_t count = 0;
  const uint8_t* next = nullptr;
  const uint8_t* end = nullptr;
  // Zero bits appended to `count` once the data has ended. A step whose bits
  // reached into them used bits that the data does not have.
  uint32_t padding = 0;
  DecompressIo* io = nullptr;

  // Reads on from where the shared input stands.
  void Attach(DecompressIo& input) {
    io = &input;
    next = input.staged_position_;
    end = input.staged_end_;
  }

  uint32_t Peek(uint32_t width) const {
    return static_cast<uint32_t>(bits) & ((1u << width) - 1);
  }
  void Skip(uint32_t width) {
    bits >>= width;
    count -= width;
  }

  // Afterwards more than 56 bits are there: the data's, then zero padding
  // once it has ended.
  void RefillPadded() {
    if (__builtin_expect(CanRefillFast(), 1)) {
      RefillFast();
      return;
    }
    while (count <= 56) {
      if (next != end) {
        TakeByte();
      } else if (io->RefillStaging() != 0) {
        Attach(*io);
      } else {
        count += 8;
        padding += 8;
      }
    }
  }

  // Whether the bits taken since the padding began reached into it.
  bool UsedPadding() const { return padding != 0 && count < padding; }

  // Makes `width` bits of the data available; false when the data ends
  // first. A code that needs two new bytes also ends the data when the first
  // of them stands alone in the last piece of an archive read: the format
  // stages the input in pieces of 2,048 bytes and gives up on a code whose
  // two bytes the piece in hand does not hold.
  bool FillForCode(uint32_t width) {
    if (__builtin_expect(CanRefillFast(), 1)) {
      RefillFast();
      return true;
    }
    while (count < width) {
      if (next == end) {
        if (io->RefillStaging() == 0) return false;
        Attach(*io);
        continue;
      }
      if (next + 1 == end && io->single_byte_tail_ && count < 8 &&
          width > count + 8) {
        return false;
      }
      TakeByte();
    }
    return true;
  }

 private:
  bool CanRefillFast() const { return end - next >= 8; }

  // Requires CanRefillFast(). Afterwards count is 56 to 63, and the last
  // staged byte is never taken: `next` advances by at most 7.
  void RefillFast() {
    bits |= LoadLittle64(next) << count;
    next += (63 - count) >> 3;
    count |= 56;
  }

  // Adds one staged byte; requires next < end and count <= 56.
  void TakeByte() {
    bits |= uint64_t{*next++} << count;
    count += 8;
  }
};

}  // namespace internal
}  // namespace decompress

#endif  // VORDEX_DECOMPRESS_BIT_READER_H_

// Simple shrink and implode encoders for the tests and benchmarks: they make
// valid streams of any size from any content, with the options that reach
// the decoders' rarer paths (forced partial clears, both dictionary sizes,
// with and without a literal tree). They aim at correctness, not ratio; the
// product's own compressors live elsewhere.
#ifndef VORDEX_TESTS_UNIT_DECOMPRESS_STREAM_ENCODERS_H_
#define VORDEX_TESTS_UNIT_DECOMPRESS_STREAM_ENCODERS_H_

#include <stdint.h>

#include <vector>

namespace decompress_test {

struct ShrinkOptions {
  // Emit a partial clear after every this many codes (0: only when the
  // table is about to fill).
  uint32_t clear_every = 0;
  // Put a clear off until every code that the last one freed is in use
  // again, as real encoders do. A clear that meets free codes keeps their
  // prefixes in use (their entries still name them), a rule that some
  // decoders do not follow.
  bool clear_only_when_full = false;
};
std::vector<uint8_t> Shrink(const std::vector<uint8_t>& content,
                            const ShrinkOptions& options = {});

struct ImplodeOptions {
  bool large_dictionary = true;  // flags bit 1
  bool literal_tree = true;      // flags bit 2
  // Matches reach back into the zero history before the content's start.
  bool use_zero_history = false;
};
std::vector<uint8_t> Implode(const std::vector<uint8_t>& content,
                             const ImplodeOptions& options = {});
inline uint16_t ImplodeFlags(const ImplodeOptions& options) {
  return static_cast<uint16_t>((options.large_dictionary ? 2 : 0) |
                               (options.literal_tree ? 4 : 0));
}

// Bit lengths 1 to 16 that fill the code space exactly, from symbol counts
// (every symbol gets a code, also one that never occurs).
std::vector<uint8_t> CodeLengths(const std::vector<uint32_t>& counts);
// The codes of the format's assignment, first bit sent in bit 0, written
// here independently of the decoder's.
std::vector<uint16_t> CanonicalCodes(const std::vector<uint8_t>& lengths);
// The description bytes of a tree, the count byte first.
std::vector<uint8_t> DescribeTree(const std::vector<uint8_t>& lengths);

}  // namespace decompress_test

#endif  // VORDEX_TESTS_UNIT_DECOMPRESS_STREAM_ENCODERS_H_

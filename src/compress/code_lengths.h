// Prefix codes for the imploded format: length-limited code lengths that
// always form a complete code, the run-length description the decoder reads
// them from, and the codes themselves in the decoder's assignment order.
#ifndef VORDEX_COMPRESS_CODE_LENGTHS_H_
#define VORDEX_COMPRESS_CODE_LENGTHS_H_

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace compress {

inline constexpr int kMaxCodeLength = 16;
// The largest alphabet a tree has: the literal bytes.
inline constexpr int kMaxSymbols = 256;

// Optimal code lengths of at most `max_length` bits for `count` symbols
// (2 <= count <= min(256, 2^max_length)) with the given weights. Every symbol
// gets a length, weight 0 included, and the lengths fill the code space
// exactly. Among equal weights the higher symbol never gets the longer code.
void LimitedCodeLengths(const uint64_t* weights, int count, int max_length,
                        uint8_t* lengths);

// Lengths for pricing symbols while parsing: optimal when the unlimited code
// fits 16 bits (the usual case), otherwise the long codes are cut to 16 bits
// and the code space repaired, which is close to optimal and much quicker
// than the exact limit. Always complete and within 16 bits.
void QuickCodeLengths(const uint64_t* weights, int count, uint8_t* lengths);

// The description of a tree as the decoder reads it: one count byte (number
// of run bytes minus one), then one byte per run of up to 16 consecutive
// symbols with the same length: (run - 1) << 4 | (length - 1).
std::vector<uint8_t> DescribeTree(const uint8_t* lengths, int count);
// Its size in bytes, without building it.
size_t DescriptionSize(const uint8_t* lengths, int count);

// The codes the decoder assigns to these lengths (the longest codes get the
// smallest values, the highest symbol first among equals), bit-reversed so
// that writing the low `length` bits least significant first sends the code's
// first bit first.
void AssignCodes(int count, const uint8_t* lengths, uint16_t* codes);

// Chooses complete lengths of at most 16 bits that minimise the description
// plus the coded weights (weights are symbol counts): a symbol whose count
// hardly matters takes the length of its neighbours when that saves a run
// byte. Returns that total in bits.
uint64_t ChooseTree(const uint64_t* counts, int count, uint8_t* lengths);

// The bits `lengths` cost: the description plus the coded counts.
uint64_t TreeBits(const uint64_t* counts, int count, const uint8_t* lengths);

}  // namespace compress

#endif  // VORDEX_COMPRESS_CODE_LENGTHS_H_

// The Shannon-Fano trees of imploded entries: reading their descriptions,
// assigning the codes, and the decode tables the explode loop looks codes up
// in.
//
// A code is its first L bits as sent, for a symbol of bit length L. The
// decode tables answer, for the next 16 bits of the stream, the lowest
// symbol whose code those bits begin with. For a tree whose lengths fill the
// code space exactly that is the one symbol whose code is there; for one
// that overfills it, the lowest of those that match, as where the format's
// own tables let the lower symbol's entry stand; for one that underfills it,
// bits that no code begins with find a "no code" entry, and decoding ends
// there. Every entry of every table is written for each entry, so nothing
// carries over from one entry to the next.
#ifndef VORDEX_DECOMPRESS_EXPLODE_TABLES_H_
#define VORDEX_DECOMPRESS_EXPLODE_TABLES_H_

#include <stdint.h>

#include "decompress/decompress_io.h"

namespace decompress {

inline constexpr uint32_t kMaxCodeLength = 16;

// One entry of a decode table, 32 bits, so that one load gives all a step
// needs:
//   bits 0-7    the length of the code in bits, 1 to 16, from its first bit
//               (also in sub-tables, so that the caller skips it in one go);
//               for a link, the width of the sub-table's index. The length
//               sits lowest so that the bit buffer shifts by the entry
//               itself: nothing to extract on the decoder's critical path.
//   bits 8-23   the value: a literal byte, a match length (the symbol plus
//               the minimum match length), or a distance base (the symbol
//               shifted up by the distance's low bits, plus 1); for a link,
//               the index of the sub-table's first entry
//   bit 30      link: the code is longer than the primary index; the bits
//               after the primary index select an entry of the sub-table
//   bit 31      no code: no code of the tree begins with these bits. Such an
//               entry has every bit set, so that a table starts out as one
//               memset.
using TableEntry = uint32_t;
inline constexpr TableEntry kLinkEntry = 1u << 30;
inline constexpr TableEntry kNoCodeBit = 1u << 31;
inline constexpr TableEntry kNoCodeEntry = 0xFFFFFFFF;

inline uint32_t EntryValue(TableEntry entry) { return (entry >> 8) & 0xFFFF; }
inline uint32_t EntryLength(TableEntry entry) { return entry & 0x3F; }
inline constexpr TableEntry MakeEntry(uint32_t value, uint32_t length) {
  return value << 8 | length;
}

// A primary table indexed by the next kPrimaryBits bits, and room for the
// sub-tables: at most one per primary entry that a long code starts in, of
// at most 2^(16 - kPrimaryBits) entries each, so kSymbols of those suffice.
template <uint32_t kPrimaryBits, uint32_t kSymbols>
struct DecodeTable {
  static constexpr uint32_t kPrimaryIndexBits = kPrimaryBits;
  static constexpr uint32_t kSubCapacity = kSymbols
                                           << (kMaxCodeLength - kPrimaryBits);
  TableEntry primary[1u << kPrimaryBits];
  TableEntry sub[kSubCapacity];
};

// Ten bits take nearly every code of real trees in one lookup (with the
// step flag, literal lookups index eleven); wider tables only cost more to
// fill for each entry and more cache.
inline constexpr uint32_t kLiteralPrimaryBits = 10;
inline constexpr uint32_t kLengthPrimaryBits = 10;
inline constexpr uint32_t kDistancePrimaryBits = 10;
using LiteralTable = DecodeTable<kLiteralPrimaryBits, 256>;
using LengthTable = DecodeTable<kLengthPrimaryBits, 64>;
using DistanceTable = DecodeTable<kDistancePrimaryBits, 64>;

// With a literal tree, one lookup on the next 12 bits decodes a step's flag
// together with a literal code of up to 11 bits: entries whose index has
// bit 0 set are the literal table's entries with the flag bit added to their
// length; entries whose index has bit 0 clear are kMatchStep. Longer literal
// codes find the literal table's links and no-code entries unchanged.
inline constexpr uint32_t kStepIndexBits = kLiteralPrimaryBits + 1;
inline constexpr TableEntry kMatchStep = kLinkEntry | kNoCodeBit;

// The bit lengths and codes of the three trees, and their decode tables.
// Codes are bit-reversed: the first bit sent is bit 0.
struct ExplodeTables {
  uint8_t LiteralBitLengths[256];
  uint8_t LengthBitLengths[64];
  uint8_t DistanceBitLengths[64];
  uint16_t LiteralCodes[256];
  uint16_t LengthCodes[64];
  uint16_t DistanceCodes[64];
  LiteralTable literal_table;
  TableEntry literal_step[1u << kStepIndexBits];
  LengthTable length_table;
  DistanceTable distance_table;
};

enum class TreeStatus { kGood, kBad };

// Reads a tree description through NextInputByte: a count byte b, then b + 1
// description bytes. kBad when the data ends inside it, when b is not below
// `n` (for the 64-symbol trees), or when the lengths do not come to exactly
// `n`.
[[nodiscard]] TreeStatus ReadTree(DecompressIo& io, uint8_t* lengths,
                                  uint32_t n);

// Each byte gives (byte >> 4) + 1 symbols the bit length (byte & 15) + 1.
// kBad when a byte gives more lengths than are missing, or when the bytes
// end first; bytes after the last length are ignored. Lengths that overfill
// or underfill the code space pass.
[[nodiscard]] TreeStatus ExpandDescription(const uint8_t* bytes, uint32_t count,
                                           uint8_t* lengths, uint32_t n);

// The format's code assignment: lengths sorted ascending (stable), codes
// counted up from 0 at the longest end, each bit-reversed over 16 bits.
void AssignCodes(uint32_t n, const uint8_t* lengths, uint16_t* codes);

// The literal table and the step table built from it.
void BuildLiteralTables(ExplodeTables& tables);
void BuildLengthDistanceTables(ExplodeTables& tables, uint32_t min_match_length,
                               uint32_t distance_low_bits);

// The entry for the stream bits `bits` (the next bit in bit 0, at least 16
// of them valid): a leaf, or kNoCodeEntry.
template <typename Table>
inline TableEntry LookUp(const Table& table, uint64_t bits) {
  constexpr uint32_t kBits = Table::kPrimaryIndexBits;
  TableEntry entry = table.primary[bits & ((1u << kBits) - 1)];
  if (__builtin_expect(entry >= kLinkEntry, 0) && !(entry & kNoCodeBit)) {
    const uint32_t index =
        static_cast<uint32_t>(bits >> kBits) & ((1u << EntryLength(entry)) - 1);
    entry = table.sub[EntryValue(entry) + index];
  }
  return entry;
}

namespace internal {

// Fills one decode table from bit lengths and codes; a symbol's value is
// (symbol << value_shift) + value_base.
void BuildDecodeTable(const uint8_t* lengths, const uint16_t* codes,
                      uint32_t count, uint32_t value_shift, uint32_t value_base,
                      uint32_t primary_bits, TableEntry* primary,
                      TableEntry* sub, uint32_t sub_capacity);

}  // namespace internal
}  // namespace decompress

#endif  // VORDEX_DECOMPRESS_EXPLODE_TABLES_H_

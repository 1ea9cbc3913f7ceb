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
// there. Every entry that a lookup can reach is written whenever a table is
// built, so nothing of an earlier build can be read.
//
// A table costs its size to fill, once per archive entry: for a small entry
// that is much of the work. So the primary index is as wide as the tree's
// longest code needs and no wider, up to kMaxPrimaryBits (longer codes take
// a second lookup). Trees that fill the code space exactly, which every
// real encoder sends, are filled in code order with nothing cleared first,
// and their longer codes get sub-tables only once the entry proves to use
// them (LongCodes).
//
// What is kept from one entry to the next: a tree whose description is the
// same, byte for byte, as the last one read for that tree keeps its lengths,
// shape and table, unless the entry's parameters change what its table holds
// (the minimum match length, the distance's low bits). The match table is
// kept while both its trees and the parameters are, and so is the count of
// matches towards filling it; a kept table keeps its long codes' sub-tables,
// or the count of lookups towards filling them. Everything else is built
// afresh.
#ifndef VORDEX_DECOMPRESS_EXPLODE_TABLES_H_
#define VORDEX_DECOMPRESS_EXPLODE_TABLES_H_

#include <stdint.h>

#include "decompress/decompress_io.h"

namespace decompress {

inline constexpr uint32_t kMaxCodeLength = 16;

// One entry of a decode table, 32 bits, so that one load gives all a step
// needs:
//   bits 0-7    the length of the code in bits, from its first bit (also in
//               sub-tables, so that the caller skips it in one go), plus the
//               table's kFlagBits; for a link, the width of the sub-table's
//               index. The length sits
//               lowest so that the bit buffer shifts by the entry itself:
//               nothing to extract on the decoder's critical path.
//   bits 8-23   the value: a literal byte, a match length (the symbol plus
//               the minimum match length), or a distance base (the symbol
//               shifted up by the distance's low bits, plus 1); for a link,
//               the index of the sub-table's first entry
//   bits 24-29  for a link: the width of the primary index, by which the
//               stream bits shift to index the sub-table
//   bit 30      link: the code is longer than the primary index; the bits
//               after the primary index select an entry of the sub-table
//   bit 31      no code: no code of the tree begins with these bits. Such an
//               entry has every bit set.
using TableEntry = uint32_t;
inline constexpr TableEntry kLinkEntry = 1u << 30;
inline constexpr TableEntry kNoCodeBit = 1u << 31;
inline constexpr TableEntry kNoCodeEntry = 0xFFFFFFFF;

inline uint32_t EntryValue(TableEntry entry) { return (entry >> 8) & 0xFFFF; }
inline uint32_t EntryLength(TableEntry entry) { return entry & 0x3F; }
inline constexpr TableEntry MakeEntry(uint32_t value, uint32_t length) {
  return value << 8 | length;
}
// A link's parts: its sub-table starts at EntryValue, is indexed by
// EntryLength bits, and those bits follow the first LinkShift bits.
inline uint32_t LinkShift(TableEntry link) { return (link >> 24) & 0x3F; }
inline constexpr TableEntry MakeLink(uint32_t sub_start, uint32_t sub_bits,
                                     uint32_t primary_bits) {
  return kLinkEntry | primary_bits << 24 | MakeEntry(sub_start, sub_bits);
}

// The widest primary index. Ten bits take nearly every code of real trees in
// one lookup; wider tables only cost more to fill and more cache.
inline constexpr uint32_t kMaxPrimaryBits = 10;

// The codes longer than the primary index of a tree that fills the code
// space, in code order. Their sub-tables cost as much to fill as the rest of
// the table, and a small entry may use none of them: until
// kLongLookupsWorth of its long codes have been looked up, the primary
// entries they start in are kDeferredEntry and each is decoded from this
// list (the lengths from the longest up, a code's rank within its length);
// then the sub-tables are filled and the links take the place of the
// deferred entries.
struct LongCodes {
  // Each length's symbols in code order at start[length] (see
  // FillCompleteTree), and the first code of each length, first bit in bit
  // 15: codes count up from 0 at the longest.
  uint8_t symbols[256 + 16 * (kMaxCodeLength + 1)];
  uint32_t start[kMaxCodeLength + 1];
  uint32_t first_code[kMaxCodeLength + 1];
  uint16_t count[kMaxCodeLength + 1];
  uint32_t longest;
  uint32_t primary_bits;
  uint32_t flag_bits;
  uint32_t value_shift;
  uint32_t value_base;
  uint32_t lookups_to_fill;
};
inline constexpr uint32_t kLongLookupsWorth = 256;
// A link with a sub-table of no bits: the code is decoded from LongCodes.
inline constexpr TableEntry kDeferredEntry = kLinkEntry;

// A primary table indexed by the next `index_bits` stream bits, and room for
// the sub-tables. kFlag is 1 for the literal table: a literal code follows
// the step's flag bit, which the decoder tests on its own, and each entry's
// length counts the flag too, so that one shift takes both.
//
// Sub-tables: at most one per primary entry that a long code starts in.
// They exist only when the tree's longest code is longer than the widest
// index, so the index is then kMaxPrimaryBits wide and each sub-table has at
// most 2^(16 - kMaxPrimaryBits) entries: kSymbols of those suffice.
template <uint32_t kSymbols, uint32_t kFlag>
struct DecodeTable {
  static constexpr uint32_t kFlagBits = kFlag;
  static constexpr uint32_t kSymbolCount = kSymbols;
  static constexpr uint32_t kSubCapacity =
      kSymbols << (kMaxCodeLength - kMaxPrimaryBits);
  uint32_t index_bits;
  uint32_t index_mask;  // 2^index_bits - 1
  TableEntry primary[1u << kMaxPrimaryBits];
  TableEntry sub[kSubCapacity];
  LongCodes long_codes;
};
using LiteralTable = DecodeTable<256, 1>;
using LengthTable = DecodeTable<64, 0>;
using DistanceTable = DecodeTable<64, 0>;

// What the table builders need of a tree besides its lengths, gathered while
// its description is expanded: how many symbols have each length, and the
// description's runs, which give the symbols of one length without a pass
// over every symbol.
//
// A shape also keeps the last good description read into it, so that the
// same tree read again (the fixed trees of an encoder, files of one kind, an
// archive of many small entries) costs a comparison and leaves the lengths,
// the shape and the tables built from them as they are. It starts zeroed.
struct TreeShape {
  uint16_t count[kMaxCodeLength + 1];  // count[0] stays 0
  uint16_t runs_of[kMaxCodeLength + 1];
  uint32_t longest;
  uint32_t run_count;
  // Each run: its first symbol in bits 0-7, its description byte in 8-15.
  uint16_t runs[256];
  uint8_t description[256];
  uint32_t description_size;  // 0: no description matches the shape
  uint32_t generation;        // counts the expansions into this shape
  bool fills_code_space;      // the lengths fill the code space exactly
};

// What a table was last built from, so that a build from the same shape and
// parameters can be skipped.
struct TableSource {
  uint32_t generation;  // of the shape; 0: not built
  uint32_t value_shift;
  uint32_t value_base;
};

// A match's distance and length codes in one lookup, for the bits after its
// flag and low distance bits, where the two codes together take at most
// kMatchIndexBits bits: a match then waits for one table load instead of
// two. Filling it costs 2^kMatchIndexBits lookups, and a match saves less
// than one lookup's time (the two loads of the tables mostly overlap other
// work): only a long run of matches repays it. It is filled only once
// kMatchTableWorth matches have been decoded with the same trees, within an
// entry or over a run of entries that read the same trees again. Until then its
// mask is 0 and its one entry sends every match to the two tables. Only trees
// that fill the code space have one, since with those the first bits of the
// stream alone decide a code that lies within them.
inline constexpr uint32_t kMatchIndexBits = 11;
// An entry: bits 0-5 the bits the match takes from its flag on (up to the
// extra length byte), bits 6-18 the distance base (as in the distance
// table), bits 19-27 the length (as in the length table); kNoMatchEntry
// where the codes are longer or missing. A real entry takes 9 bits or more,
// so kNoMatchEntry is 0, and a table of static lifetime sends every match to
// the two tables from the start.
inline constexpr uint32_t kNoMatchEntry = 0;
inline uint32_t MatchBits(uint32_t entry) { return entry & 0x3F; }
inline uint32_t MatchDistance(uint32_t entry) { return entry >> 6 & 0x1FFF; }
inline uint32_t MatchLength(uint32_t entry) { return entry >> 19; }
inline constexpr uint32_t MakeMatchEntry(uint32_t bits, uint32_t distance,
                                         uint32_t length) {
  return bits | distance << 6 | length << 19;
}

struct MatchTable {
  uint32_t index_mask;
  uint32_t entry[1u << kMatchIndexBits];
  // The tables and parameters the entries are filled from, and how many
  // more matches decoded with them fill it (kNeverFilled when the trees
  // cannot have one, which no entry's count of matches reaches).
  uint32_t length_generation;
  uint32_t distance_generation;
  uint32_t distance_low_bits;
  uint32_t min_match_length;
  uint32_t matches_to_fill;
};
inline constexpr uint32_t kMatchTableWorth = 16384;
inline constexpr uint32_t kNeverFilled = 0xFFFFFFFF;

// The bit lengths and codes of the three trees, and their decode tables.
// Codes are bit-reversed: the first bit sent is bit 0. They are assigned
// only for trees that do not fill the code space; the others are filled
// from their shapes in code order.
struct ExplodeTables {
  uint8_t LiteralBitLengths[256];
  uint8_t LengthBitLengths[64];
  uint8_t DistanceBitLengths[64];
  uint16_t LiteralCodes[256];
  uint16_t LengthCodes[64];
  uint16_t DistanceCodes[64];
  TreeShape literal_shape;
  TreeShape length_shape;
  TreeShape distance_shape;
  TableSource literal_source;
  TableSource length_source;
  TableSource distance_source;
  LiteralTable literal_table;
  LengthTable length_table;
  DistanceTable distance_table;
  MatchTable match_table;
};

enum class TreeStatus { kGood, kBad };

// Reads a tree description through the shared input: a count byte b, then
// b + 1 description bytes. kBad when the data ends inside it, when b is not
// below `n` (for the 64-symbol trees), or when the lengths do not come to
// exactly `n`. A description equal to the last good one read into `shape`
// (with the same `lengths` and `n`) is good and changes nothing.
[[nodiscard]] TreeStatus ReadTree(DecompressIo& io, uint8_t* lengths,
                                  uint32_t n, TreeShape* shape);

// Each byte gives (byte >> 4) + 1 symbols the bit length (byte & 15) + 1.
// kBad when a byte gives more lengths than are missing, or when the bytes
// end first; bytes after the last length are ignored. Lengths that overfill
// or underfill the code space pass.
[[nodiscard]] TreeStatus ExpandDescription(const uint8_t* bytes, uint32_t count,
                                           uint8_t* lengths, uint32_t n,
                                           TreeShape* shape);

// The format's code assignment: lengths sorted ascending (stable), codes
// counted up from 0 at the longest end, each bit-reversed over 16 bits.
void AssignCodes(uint32_t n, const uint8_t* lengths, uint16_t* codes);

// The literal table, and the length, distance and match tables.
// A table already built from the same shape and parameters is kept.
void BuildLiteralTables(ExplodeTables& tables);
void BuildLengthDistanceTables(ExplodeTables& tables, uint32_t min_match_length,
                               uint32_t distance_low_bits);
// Fills the match table from the length and distance tables; returns its
// index mask.
uint32_t FillMatchTable(ExplodeTables& tables);

// The sub-table entry behind a link found in the primary table.
inline TableEntry FollowLink(const TableEntry* sub, TableEntry link,
                             uint64_t bits) {
  const uint32_t index = static_cast<uint32_t>(bits >> LinkShift(link)) &
                         ((1u << EntryLength(link)) - 1);
  return sub[EntryValue(link) + index];
}

// The leaf behind a link or a deferred entry found in the primary table. A
// long code is rare next to the others, so this is a call: inlined at every
// lookup it would make the stub larger and the decoding no faster.
TableEntry ResolveLink(LongCodes& long_codes, TableEntry* primary,
                       TableEntry* sub, TableEntry link, uint64_t bits);
template <typename Table>
inline TableEntry ResolveLink(Table& table, TableEntry link, uint64_t bits) {
  return ResolveLink(table.long_codes, table.primary, table.sub, link, bits);
}

// The entry for the stream bits `bits` (the next bit in bit 0, at least 16
// of them valid, 17 for the literal table): a leaf, kNoCodeEntry, or in the
// `mask` is the table's index_mask, which callers keep at hand.
template <typename Table>
inline TableEntry LookUp(Table& table, uint32_t mask, uint64_t bits) {
  TableEntry entry = table.primary[bits & mask];
  if (__builtin_expect(entry >= kLinkEntry, 0) && !(entry & kNoCodeBit)) {
    entry = ResolveLink(table, entry, bits);
  }
  return entry;
}

namespace internal {

// Builds a decode table for a tree whose lengths, shape and (for trees that
// do not fill the code space exactly) scratch for codes are given; a
// symbol's value is (symbol << value_shift) + value_base.
template <typename Table>
void BuildTable(const uint8_t* lengths, const TreeShape& shape,
                uint32_t value_shift, uint32_t value_base, uint16_t* codes,
                Table& table);

// The builder behind BuildTable for trees that fill the code space exactly,
// and the one for every other tree, which clears the table first and lets
// the lowest symbol's entry stand where codes meet. Both take the primary
// index width and the flag bits counted in every length.
void FillCompleteTree(const TreeShape& shape, uint32_t value_shift,
                      uint32_t value_base, uint32_t flag_bits,
                      uint32_t primary_bits, TableEntry* primary,
                      LongCodes& long_codes);
// Fills the sub-tables of the long codes and links them from the primary
// table, in place of the deferred entries.
void FillSubTables(const LongCodes& codes, TableEntry* primary,
                   TableEntry* sub);
void BuildDecodeTable(const uint8_t* lengths, const uint16_t* codes,
                      uint32_t count, uint32_t value_shift, uint32_t value_base,
                      uint32_t flag_bits, uint32_t primary_bits,
                      TableEntry* primary, TableEntry* sub,
                      uint32_t sub_capacity);

// The primary index width of a tree's table: its longest code's, up to
// kMaxPrimaryBits.
inline uint32_t PrimaryBits(const TreeShape& shape) {
  return shape.longest < kMaxPrimaryBits ? shape.longest : kMaxPrimaryBits;
}
bool FillsCodeSpace(const TreeShape& shape);

// Fills the match table from the length and distance tables of two trees
// that fill the code space.
void FillMatchTable(LengthTable& lengths, DistanceTable& distances,
                    uint32_t distance_low_bits, MatchTable& table);

template <typename Table>
void BuildTable(const uint8_t* lengths, const TreeShape& shape,
                uint32_t value_shift, uint32_t value_base, uint16_t* codes,
                Table& table) {
  constexpr uint32_t kFlag = Table::kFlagBits;
  const uint32_t bits = PrimaryBits(shape);
  if (shape.fills_code_space) {
    FillCompleteTree(shape, value_shift, value_base, kFlag, bits, table.primary,
                     table.long_codes);
  } else {
    AssignCodes(Table::kSymbolCount, lengths, codes);
    BuildDecodeTable(lengths, codes, Table::kSymbolCount, value_shift,
                     value_base, kFlag, bits, table.primary, table.sub,
                     Table::kSubCapacity);
  }
  table.index_bits = bits;
  table.index_mask = (1u << bits) - 1;
}

}  // namespace internal
}  // namespace decompress

#endif  // VORDEX_DECOMPRESS_EXPLODE_TABLES_H_

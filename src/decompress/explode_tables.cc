// Tree descriptions, code assignment and the decode tables of explode. See
// explode_tables.h for what the tables answer.
#include "decompress/explode_tables.h"

#include <assert.h>
#include <string.h>

namespace decompress {
namespace {

constexpr uint16_t kNoSubTable = 0xFFFF;

struct ByteReversal {
  uint8_t of[256];
  constexpr ByteReversal() : of() {
    for (uint32_t b = 0; b < 256; ++b) {
      uint32_t r = 0;
      for (uint32_t bit = 0; bit < 8; ++bit) r |= ((b >> bit) & 1) << (7 - bit);
      of[b] = static_cast<uint8_t>(r);
    }
  }
};
constexpr ByteReversal kReversed;

inline uint32_t Reverse16(uint32_t code) {
  return uint32_t{kReversed.of[code & 0xFF]} << 8 |
         kReversed.of[code >> 8 & 0xFF];
}

}  // namespace

TreeStatus ReadTree(DecompressIo& io, uint8_t* lengths, uint32_t n,
                    TreeShape* shape) {
  const int count_byte = io.NextInputByte();
  if (count_byte < 0 || static_cast<uint32_t>(count_byte) >= n) {
    return TreeStatus::kBad;
  }
  uint8_t description[256];
  const uint32_t count = static_cast<uint32_t>(count_byte) + 1;
  // As many bytes at a time as are staged; the reads happen where byte by
  // byte reading would make them.
  for (uint32_t taken = 0; taken < count;) {
    if (io.staged_position_ == io.staged_end_ && io.RefillStaging() == 0) {
      return TreeStatus::kBad;
    }
    const uint32_t staged =
        static_cast<uint32_t>(io.staged_end_ - io.staged_position_);
    const uint32_t part = staged < count - taken ? staged : count - taken;
    memcpy(description + taken, io.staged_position_, part);
    io.staged_position_ += part;
    taken += part;
  }
  if (count == shape->description_size &&
      memcmp(description, shape->description, count) == 0) {
    return TreeStatus::kGood;
  }
  const TreeStatus status =
      ExpandDescription(description, count, lengths, n, shape);
  if (status != TreeStatus::kGood) {
    shape->description_size = 0;
    return status;
  }
  memcpy(shape->description, description, count);
  shape->description_size = count;
  ++shape->generation;
  return status;
}

TreeStatus ExpandDescription(const uint8_t* bytes, uint32_t count,
                             uint8_t* lengths, uint32_t n, TreeShape* shape) {
  // Every run is written as 16 bytes, so that no run costs a loop or a call.
  uint8_t expanded[256 + 16];
  TreeShape& t = *shape;
  memset(t.count, 0, sizeof t.count);
  memset(t.runs_of, 0, sizeof t.runs_of);
  uint32_t longest = 0;
  uint32_t at = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t repeat = (bytes[i] >> 4) + 1u;
    const uint32_t length = (bytes[i] & 0x0Fu) + 1;
    if (repeat > n - at) return TreeStatus::kBad;
    const uint64_t splat = length * 0x0101010101010101ull;
    memcpy(expanded + at, &splat, 8);
    memcpy(expanded + at + 8, &splat, 8);
    t.count[length] = static_cast<uint16_t>(t.count[length] + repeat);
    ++t.runs_of[length];
    t.runs[i] = static_cast<uint16_t>(at | uint32_t{bytes[i]} << 8);
    longest = length > longest ? length : longest;
    at += repeat;
    if (at == n) {
      t.longest = longest;
      t.run_count = i + 1;
      t.fills_code_space = internal::FillsCodeSpace(t);
      memcpy(lengths, expanded, n);
      return TreeStatus::kGood;
    }
  }
  return TreeStatus::kBad;
}

void AssignCodes(uint32_t n, const uint8_t* lengths, uint16_t* codes) {
  uint32_t count[kMaxCodeLength + 1] = {};
  for (uint32_t s = 0; s < n; ++s) {
    assert(lengths[s] >= 1 && lengths[s] <= kMaxCodeLength);
    ++count[lengths[s]];
  }
  // The codes of one length lie just above those of every longer length and
  // count down as the symbols go up: next[L] is the code, first bit in bit
  // 15, of the lowest symbol of length L not yet given one. Sums run past
  // 16 bits only for lengths that overfill the code space, whose codes then
  // wrap as the format's counting does.
  uint32_t next[kMaxCodeLength + 1];
  uint32_t end = 0;
  for (uint32_t length = kMaxCodeLength; length >= 1; --length) {
    end += count[length] << (kMaxCodeLength - length);
    next[length] = end - (1u << (kMaxCodeLength - length));
  }
  for (uint32_t s = 0; s < n; ++s) {
    const uint32_t length = lengths[s];
    codes[s] = static_cast<uint16_t>(Reverse16(next[length] & 0xFFFF));
    next[length] -= 1u << (kMaxCodeLength - length);
  }
}

TableEntry ResolveLink(LongCodes& c, TableEntry* primary, TableEntry* sub,
                       TableEntry link, uint64_t bits) {
  if (link != kDeferredEntry) return FollowLink(sub, link, bits);
  if (--c.lookups_to_fill == 0) {
    internal::FillSubTables(c, primary, sub);
    return FollowLink(sub, primary[bits & ((1u << c.primary_bits) - 1)], bits);
  }
  // The next 16 bits with the first bit highest, as the codes count: the
  // code's length is the shortest whose first code is not above them.
  const uint32_t code = Reverse16(static_cast<uint32_t>(bits));
  uint32_t length = c.primary_bits + 1;
  while (code < c.first_code[length]) ++length;
  const uint32_t rank =
      (code - c.first_code[length]) >> (kMaxCodeLength - length);
  return MakeEntry(
      (uint32_t{c.symbols[c.start[length] + rank]} << c.value_shift) +
          c.value_base,
      length + c.flag_bits);
}

namespace internal {

bool FillsCodeSpace(const TreeShape& shape) {
  uint32_t space = 0;
  for (uint32_t length = 1; length <= kMaxCodeLength; ++length) {
    space += uint32_t{shape.count[length]} << (kMaxCodeLength - length);
  }
  return space == 1u << kMaxCodeLength;
}

// The runs are put in code order: by length, and within a length the
// highest symbol first, as codes count down with the symbols. The codes tile
// the code space, so every primary entry and every sub-table entry is
// written once and nothing needs clearing.
//
// Codes up to the primary width go from the shortest length up while the
// table doubles: its upper half becomes a copy of the lower half, as the
// bits after every shorter code vary freely, and each code of the new
// length then writes its one entry. The fill costs block copies and a store
// per symbol, and no loop whose count changes from symbol to symbol.
//
// Longer codes wait in their list; see LongCodes.
void FillCompleteTree(const TreeShape& shape, uint32_t value_shift,
                      uint32_t value_base, uint32_t flag_bits,
                      uint32_t primary_bits, TableEntry* primary,
                      LongCodes& long_codes) {
  // The symbols of each length in code order, each length's list preceded by
  // 16 spare bytes: a run is written as 16 bytes ending where its symbols
  // end, counting down, so that no run costs a loop; what it writes before
  // its own symbols is written again by the runs after it, or is spare.
  LongCodes& c = long_codes;
  uint8_t* const symbols = c.symbols;
  uint32_t end[kMaxCodeLength + 1];
  uint32_t placed = 0;
  uint32_t code = 0;
  for (uint32_t length = shape.longest; length >= 1; --length) {
    c.start[length] = placed + 16;
    placed += 16 + shape.count[length];
    end[length] = placed;
    c.first_code[length] = code;
    c.count[length] = shape.count[length];
    code += uint32_t{shape.count[length]} << (kMaxCodeLength - length);
  }
  assert(code == 1u << kMaxCodeLength && "the codes fill the code space");
  for (uint32_t i = 0; i < shape.run_count; ++i) {
    const uint32_t run = shape.runs[i];
    const uint32_t length = ((run >> 8) & 0x0F) + 1;
    // first + 15 down to first, bytewise without carries.
    const uint64_t first = (run & 0xFF) * 0x0101010101010101ull;
    const uint64_t high = first & 0x8080808080808080ull;
    const uint64_t low = first & 0x7F7F7F7F7F7F7F7Full;
    const uint64_t down[2] = {(low + 0x08090A0B0C0D0E0Full) ^ high,
                              (low + 0x0001020304050607ull) ^ high};
    end[length] -= (run >> 12) + 1;
    memcpy(symbols + end[length] + (run >> 12) + 1 - 16, down, 16);
  }

  // Below the shortest code the table holds nothing yet: it starts at the
  // size that the first doubling makes the shortest code's.
  uint32_t shortest = 1;
  while (shape.count[shortest] == 0 && shortest < primary_bits) ++shortest;
  uint32_t size = 1u << (shortest - 1);
  for (uint32_t length = shortest; length <= primary_bits; ++length) {
    // Small tables double by a copy of fixed size, which takes no call: the
    // entries it writes past the doubled table are written again before
    // anything reads them, and the table has room for them.
    constexpr uint32_t kSmall = 16;
    static_assert(kSmall * 2 <= 1u << kMaxPrimaryBits, "the copy fits");
    if (size < kSmall) {
      memmove(primary + size, primary, kSmall * sizeof primary[0]);
    } else {
      memcpy(primary + size, primary, size * sizeof primary[0]);
    }
    size *= 2;
    const uint32_t stored = length + flag_bits;
    const uint32_t step = 1u << (kMaxCodeLength - length);
    code = c.first_code[length];
    for (uint32_t i = c.start[length];
         i < c.start[length] + shape.count[length]; ++i) {
      primary[Reverse16(code)] =
          MakeEntry((uint32_t{symbols[i]} << value_shift) + value_base, stored);
      code += step;
    }
  }

  c.longest = shape.longest;
  c.primary_bits = primary_bits;
  c.flag_bits = flag_bits;
  c.value_shift = value_shift;
  c.value_base = value_base;
  c.lookups_to_fill = kLongLookupsWorth;
  // The long codes lie below the shortest lengths' first code; each primary
  // entry they start in waits for them.
  const uint32_t long_prefixes =
      shape.longest > primary_bits
          ? c.first_code[primary_bits] >> (kMaxCodeLength - primary_bits)
          : 0;
  for (uint32_t prefix = 0; prefix < long_prefixes; ++prefix) {
    primary[Reverse16(prefix << (kMaxCodeLength - primary_bits))] =
        kDeferredEntry;
  }
}

// Longer codes go in code order from the longest, whose codes start at 0: a
// new primary range of long codes begins exactly when the first
// `primary_bits` bits of the code change, and its first code is its longest.
void FillSubTables(const LongCodes& c, TableEntry* primary, TableEntry* sub) {
  const uint32_t primary_bits = c.primary_bits;
  uint32_t link_prefix = ~0u;
  TableEntry* table = sub;
  uint32_t width = 0;
  uint32_t sub_used = 0;
  for (uint32_t length = c.longest; length > primary_bits; --length) {
    const uint32_t stored = length + c.flag_bits;
    const uint32_t step = 1u << (kMaxCodeLength - length);
    const uint32_t sub_step = 1u << (length - primary_bits);
    uint32_t code = c.first_code[length];
    for (uint32_t i = c.start[length]; i < c.start[length] + c.count[length];
         ++i) {
      const uint32_t index = Reverse16(code);
      const uint32_t prefix = code >> (kMaxCodeLength - primary_bits);
      if (prefix != link_prefix) {
        link_prefix = prefix;
        width = length - primary_bits;
        table = sub + sub_used;
        primary[index & ((1u << primary_bits) - 1)] =
            MakeLink(sub_used, width, primary_bits);
        sub_used += 1u << width;
      }
      const TableEntry leaf = MakeEntry(
          (uint32_t{c.symbols[i]} << c.value_shift) + c.value_base, stored);
      for (uint32_t j = index >> primary_bits; j < (1u << width);
           j += sub_step) {
        table[j] = leaf;
      }
      code += step;
    }
  }
}

// Symbols go from the highest to the lowest, each writing every entry its
// code covers, so the lowest symbol that matches stands in the end. A long
// code that meets a leaf turns the primary entry into a link whose
// sub-table inherits that leaf for the bits the long code does not claim; a
// short code that meets a link replaces it, because it matches every
// continuation. Each primary entry owns at most one sub-table, reused when
// it becomes a link again, which bounds the sub-table space.
// Real encoders send complete trees, so this builder is rare and kept small.
[[gnu::cold]] void BuildDecodeTable(const uint8_t* lengths,
                                    const uint16_t* codes, uint32_t count,
                                    uint32_t value_shift, uint32_t value_base,
                                    uint32_t flag_bits, uint32_t primary_bits,
                                    TableEntry* primary, TableEntry* sub,
                                    uint32_t sub_capacity) {
  const uint32_t primary_size = 1u << primary_bits;
  const uint32_t primary_mask = primary_size - 1;
  uint8_t sub_width[1u << kMaxPrimaryBits];
  uint16_t sub_start[1u << kMaxPrimaryBits];
  memset(sub_width, 0, primary_size);
  for (uint32_t s = 0; s < count; ++s) {
    const uint32_t length = lengths[s];
    if (length <= primary_bits) continue;
    const uint32_t index = codes[s] & primary_mask;
    if (length - primary_bits > sub_width[index]) {
      sub_width[index] = static_cast<uint8_t>(length - primary_bits);
    }
    sub_start[index] = kNoSubTable;
  }
  static_assert(kNoCodeEntry == 0xFFFFFFFF, "a clear is one memset");
  memset(primary, 0xFF, primary_size * sizeof primary[0]);

  uint32_t sub_used = 0;
  for (uint32_t s = count; s-- > 0;) {
    const uint32_t length = lengths[s];
    assert(length >= 1 && length <= kMaxCodeLength && "lengths are 1 to 16");
    // Bits of the code above its length come from a tree that does not
    // fill the code space; the code is its first `length` bits.
    const uint32_t code = codes[s] & ((1u << length) - 1);
    const TableEntry leaf =
        MakeEntry((s << value_shift) + value_base, length + flag_bits);
    if (length <= primary_bits) {
      for (uint32_t i = code; i < primary_size; i += 1u << length) {
        primary[i] = leaf;
      }
      continue;
    }
    const uint32_t index = code & primary_mask;
    const uint32_t width = sub_width[index];
    if ((primary[index] & (kLinkEntry | kNoCodeBit)) != kLinkEntry) {
      if (sub_start[index] == kNoSubTable) {
        sub_start[index] = static_cast<uint16_t>(sub_used);
        sub_used += 1u << width;
        assert(sub_used <= sub_capacity && "sub-tables fit their space");
      }
      const TableEntry inherited = primary[index];
      TableEntry* table = sub + sub_start[index];
      for (uint32_t i = 0; i < (1u << width); ++i) table[i] = inherited;
      primary[index] = MakeLink(sub_start[index], width, primary_bits);
    }
    TableEntry* table = sub + sub_start[index];
    const uint32_t step = 1u << (length - primary_bits);
    for (uint32_t i = code >> primary_bits; i < (1u << width); i += step) {
      table[i] = leaf;
    }
  }
  (void)sub_capacity;
}

// Each entry takes the distance code its index begins with and the length
// code after it, both from the primary tables: a code short enough for the
// match index is never longer than a primary index, so it is always a leaf
// there, and a link, a deferred entry or a missing code means the match does
// not fit. The entries are filled in order, without a call or an inner loop.
void FillMatchTable(LengthTable& lengths, DistanceTable& distances,
                    uint32_t distance_low_bits, MatchTable& table) {
  constexpr uint32_t kSize = 1u << kMatchIndexBits;
  static_assert(kMatchIndexBits - 1 <= kMaxPrimaryBits,
                "codes that fit beside another are leaves of the primary");
  // In locals: the stores below could overwrite the tables' fields as far as
  // the compiler knows.
  const TableEntry* const distance_primary = distances.primary;
  const TableEntry* const length_primary = lengths.primary;
  const uint32_t distance_mask = distances.index_mask;
  const uint32_t length_mask = lengths.index_mask;
  for (uint32_t index = 0; index < kSize; ++index) {
    const TableEntry distance = distance_primary[index & distance_mask];
    const uint32_t distance_bits = EntryLength(distance);
    uint32_t entry = kNoMatchEntry;
    if (distance < kLinkEntry && distance_bits < kMatchIndexBits) {
      const TableEntry length =
          length_primary[(index >> distance_bits) & length_mask];
      const uint32_t length_bits = EntryLength(length);
      if (length < kLinkEntry &&
          distance_bits + length_bits <= kMatchIndexBits) {
        entry =
            MakeMatchEntry(1 + distance_low_bits + distance_bits + length_bits,
                           EntryValue(distance), EntryValue(length));
      }
    }
    table.entry[index] = entry;
  }
  table.index_mask = kSize - 1;
}

}  // namespace internal

namespace {

template <typename Table>
void BuildUnlessKept(const uint8_t* lengths, const TreeShape& shape,
                     uint32_t value_shift, uint32_t value_base, uint16_t* codes,
                     Table& table, TableSource& source) {
  if (source.generation == shape.generation &&
      source.value_shift == value_shift && source.value_base == value_base) {
    return;
  }
  internal::BuildTable(lengths, shape, value_shift, value_base, codes, table);
  source = {shape.generation, value_shift, value_base};
}

}  // namespace

void BuildLiteralTables(ExplodeTables& tables) {
  BuildUnlessKept(tables.LiteralBitLengths, tables.literal_shape, 0, 0,
                  tables.LiteralCodes, tables.literal_table,
                  tables.literal_source);
}

void BuildLengthDistanceTables(ExplodeTables& tables, uint32_t min_match_length,
                               uint32_t distance_low_bits) {
  BuildUnlessKept(tables.DistanceBitLengths, tables.distance_shape,
                  distance_low_bits, 1, tables.DistanceCodes,
                  tables.distance_table, tables.distance_source);
  BuildUnlessKept(tables.LengthBitLengths, tables.length_shape, 0,
                  min_match_length, tables.LengthCodes, tables.length_table,
                  tables.length_source);

  MatchTable& m = tables.match_table;
  if (m.length_generation != tables.length_source.generation ||
      m.distance_generation != tables.distance_source.generation ||
      m.distance_low_bits != distance_low_bits ||
      m.min_match_length != min_match_length) {
    m.length_generation = tables.length_source.generation;
    m.distance_generation = tables.distance_source.generation;
    m.distance_low_bits = distance_low_bits;
    m.min_match_length = min_match_length;
    m.index_mask = 0;
    m.entry[0] = kNoMatchEntry;
    m.matches_to_fill = tables.length_shape.fills_code_space &&
                                tables.distance_shape.fills_code_space
                            ? kMatchTableWorth
                            : kNeverFilled;
  }
}

uint32_t FillMatchTable(ExplodeTables& tables) {
  MatchTable& m = tables.match_table;
  // The count of trees that cannot have one runs down only after billions
  // of matches over many entries; it starts again.
  if (!tables.length_shape.fills_code_space ||
      !tables.distance_shape.fills_code_space) {
    m.matches_to_fill = kNeverFilled;
    return m.index_mask;
  }
  internal::FillMatchTable(tables.length_table, tables.distance_table,
                           m.distance_low_bits, m);
  return m.index_mask;
}

}  // namespace decompress

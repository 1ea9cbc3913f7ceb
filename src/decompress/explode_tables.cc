// Tree descriptions, code assignment and the decode tables of explode. See
// explode_tables.h for what the tables answer.
#include "decompress/explode_tables.h"

#include <assert.h>
#include <string.h>

namespace decompress {
namespace {

constexpr uint32_t kMaxPrimaryBits = 11;
static_assert(kLiteralPrimaryBits <= kMaxPrimaryBits &&
                  kLengthPrimaryBits <= kMaxPrimaryBits &&
                  kDistancePrimaryBits <= kMaxPrimaryBits,
              "the builder's scratch covers every primary table");
constexpr uint16_t kNoSubTable = 0xFFFF;

uint16_t Reverse16(uint32_t code) {
  code = (code >> 1 & 0x5555) | (code & 0x5555) << 1;
  code = (code >> 2 & 0x3333) | (code & 0x3333) << 2;
  code = (code >> 4 & 0x0F0F) | (code & 0x0F0F) << 4;
  return static_cast<uint16_t>(code >> 8 | code << 8);
}

}  // namespace

TreeStatus ReadTree(DecompressIo& io, uint8_t* lengths, uint32_t n) {
  const int count_byte = io.NextInputByte();
  if (count_byte < 0 || static_cast<uint32_t>(count_byte) >= n) {
    return TreeStatus::kBad;
  }
  uint8_t description[256];
  const uint32_t count = static_cast<uint32_t>(count_byte) + 1;
  for (uint32_t i = 0; i < count; ++i) {
    const int byte = io.NextInputByte();
    if (byte < 0) return TreeStatus::kBad;
    description[i] = static_cast<uint8_t>(byte);
  }
  return ExpandDescription(description, count, lengths, n);
}

TreeStatus ExpandDescription(const uint8_t* bytes, uint32_t count,
                             uint8_t* lengths, uint32_t n) {
  uint32_t missing = n;
  uint8_t* at = lengths;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t repeat = (bytes[i] >> 4) + 1u;
    const uint8_t length = static_cast<uint8_t>((bytes[i] & 0x0F) + 1);
    if (repeat > missing) return TreeStatus::kBad;
    memset(at, length, repeat);
    at += repeat;
    missing -= repeat;
    if (missing == 0) return TreeStatus::kGood;
  }
  return TreeStatus::kBad;
}

void AssignCodes(uint32_t n, const uint8_t* lengths, uint16_t* codes) {
  uint32_t first_position[kMaxCodeLength + 2] = {};
  for (uint32_t s = 0; s < n; ++s) ++first_position[lengths[s] + 1];
  for (uint32_t length = 1; length <= kMaxCodeLength + 1; ++length) {
    first_position[length] += first_position[length - 1];
  }
  uint8_t sorted[256];
  for (uint32_t s = 0; s < n; ++s) {
    sorted[first_position[lengths[s]]++] = static_cast<uint8_t>(s);
  }
  // From the longest end: the increment of a new length applies from the
  // next position on.
  uint32_t code = 0;
  uint32_t increment = 0;
  uint32_t previous = 0;
  for (uint32_t p = n; p-- > 0;) {
    const uint32_t s = sorted[p];
    code = (code + increment) & 0xFFFF;
    if (lengths[s] != previous) {
      previous = lengths[s];
      increment = 1u << (kMaxCodeLength - previous);
    }
    codes[s] = Reverse16(code);
  }
}

namespace internal {

// Symbols go from the highest to the lowest, each writing every entry its
// code covers, so the lowest symbol that matches stands in the end. A long
// code that meets a leaf turns the primary entry into a link whose
// sub-table inherits that leaf for the bits the long code does not claim; a
// short code that meets a link replaces it, because it matches every
// continuation. Each primary entry owns at most one sub-table, reused when
// it becomes a link again, which bounds the sub-table space.
void BuildDecodeTable(const uint8_t* lengths, const uint16_t* codes,
                      uint32_t count, uint32_t value_shift, uint32_t value_base,
                      uint32_t primary_bits, TableEntry* primary,
                      TableEntry* sub, uint32_t sub_capacity) {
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
  static_assert(kNoCodeEntry == 0xFFFFFFFF, "a table starts as one memset");
  memset(primary, 0xFF, primary_size * sizeof primary[0]);

  uint32_t sub_used = 0;
  for (uint32_t s = count; s-- > 0;) {
    const uint32_t length = lengths[s];
    assert(length >= 1 && length <= kMaxCodeLength && "lengths are 1 to 16");
    // Bits of the code above its length come from a tree that does not
    // fill the code space; the code is its first `length` bits.
    const uint32_t code = codes[s] & ((1u << length) - 1);
    const TableEntry leaf = MakeEntry((s << value_shift) + value_base, length);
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
      primary[index] = kLinkEntry | MakeEntry(sub_start[index], width);
    }
    TableEntry* table = sub + sub_start[index];
    const uint32_t step = 1u << (length - primary_bits);
    for (uint32_t i = code >> primary_bits; i < (1u << width); i += step) {
      table[i] = leaf;
    }
  }
  (void)sub_capacity;
}

}  // namespace internal

void BuildLiteralTables(ExplodeTables& tables) {
  internal::BuildDecodeTable(
      tables.LiteralBitLengths, tables.LiteralCodes, 256, 0, 0,
      kLiteralPrimaryBits, tables.literal_table.primary,
      tables.literal_table.sub, LiteralTable::kSubCapacity);
  for (uint32_t i = 0; i < (1u << kStepIndexBits); ++i) {
    const TableEntry entry = tables.literal_table.primary[i >> 1];
    tables.literal_step[i] = (i & 1) == 0          ? kMatchStep
                             : entry >= kLinkEntry ? entry
                                                   : entry + 1;
  }
}

void BuildLengthDistanceTables(ExplodeTables& tables, uint32_t min_match_length,
                               uint32_t distance_low_bits) {
  internal::BuildDecodeTable(
      tables.DistanceBitLengths, tables.DistanceCodes, 64, distance_low_bits, 1,
      kDistancePrimaryBits, tables.distance_table.primary,
      tables.distance_table.sub, DistanceTable::kSubCapacity);
  internal::BuildDecodeTable(
      tables.LengthBitLengths, tables.LengthCodes, 64, 0, min_match_length,
      kLengthPrimaryBits, tables.length_table.primary, tables.length_table.sub,
      LengthTable::kSubCapacity);
}

}  // namespace decompress

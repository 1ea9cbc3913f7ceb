// Exploding. The output is decoded into a linear history buffer: D bytes of
// history (zeros at the start of an entry), then the fresh area, then a
// spill area for the overrun of the last step before a slide. When the write
// position passes the end of the fresh area, the fresh bytes go to the sink
// (cut to the expected size) and the last D bytes and the overrun move down
// to the start. Neither a copy's source nor its destination ever wraps.
//
// The fresh area is a multiple of S and at least 32K, larger than the
// format's (8K or 12K): slides copy less, and the pieces reach the sink from
// the history without passing through the window. Nothing the sink sees
// depends on the area's size.
//
// A step takes at most 48 bits (flag, 7 low distance bits, two codes of 16
// bits and the extra length byte) and a refill leaves at least 56. Once the
// data has ended the reader appends zero bits and counts them; a step that
// reaches into them is dropped and ends the decoding.
#include "decompress/explode.h"

#include <string.h>

#include "decompress/bit_reader.h"
#include "decompress/explode_tables.h"
#include "decompress/match_copy.h"

namespace decompress {
namespace {

using internal::BitReader;

constexpr uint16_t kLargeDictionaryFlag = 0x0002;
constexpr uint16_t kLiteralTreeFlag = 0x0004;
constexpr uint32_t kMaxHistory = 8192;
constexpr uint32_t kMinFresh = 32768;
constexpr uint32_t kMaxFresh = kMaxWorkBufferSize;
// Length symbol 63, plus the extra byte, plus the minimum match of 3.
constexpr uint32_t kLongestMatch = 63 + 3 + 255;
constexpr uint32_t kMaxStepBits = 1 + 7 + 2 * kMaxCodeLength + 8;
static_assert(kMaxStepBits <= 56, "one refill serves a whole step");
constexpr uint32_t kSpill = kLongestMatch + internal::kLongCopyOvershoot + 1;

constexpr bool FreshAreasFit() {
  for (uint32_t s = kMinWorkBufferSize; s <= kMaxWorkBufferSize; s += 2048) {
    if ((kMinFresh + s - 1) / s * s > kMaxFresh) return false;
  }
  return true;
}
static_assert(FreshAreasFit(), "every work buffer size has its fresh area");

// Everything explode keeps from one entry to the next, in one instance of
// static lifetime: the trees and their tables (explode_tables.h says when
// they are kept) and the history buffer, of which only the part that a
// slide has written needs clearing.
struct ExplodeState {
  ExplodeTables tables;
  // The history is zero below this offset. Only slides write below the
  // fresh area, so an entry that never slides leaves the next one with the
  // same dictionary size nothing to clear, and one of the other size only
  // what lies between the two.
  uint32_t zero_below = kMaxHistory;
  uint8_t history[kMaxHistory + kMaxFresh + kSpill];
};
ExplodeState g_state;

// One entry's decoding. ExplodeStream keeps it in its own frame and every
// step takes it by reference, so that once the steps are inlined its fields
// live in registers.
struct Stream {
  BitReader reader;
  uint8_t* out;  // the write position in the history
  uint8_t* fresh_end;
  uint32_t history_size;  // D
  uint32_t fresh_size;
  uint32_t low_bits;          // of the distance: 6, or 7 with the 8K dictionary
  uint32_t copy_tested_from;  // for CopyMatch: see MatchesRunLong
  DecompressIo* io;
  ExplodeTables* tables;
  // Each table's index mask, kept at hand.
  uint32_t literal_mask;  // shifted past the flag bit: see LiteralEntry
  uint32_t length_mask;
  uint32_t distance_mask;
  uint32_t match_mask;
};

// Passes the fresh area to the sink and moves the history and the overrun
// down by the fresh area's size; returns the new write position. It takes
// the stream's fields by value: a Stream whose address left ExplodeStream
// would be kept in memory, and every byte the decoder stores could then
// overwrite its fields as far as the compiler knows.
uint8_t* SlideHistory(DecompressIo& io, uint8_t* out, uint32_t history_size,
                      uint32_t fresh_size) {
  uint8_t* const history = g_state.history;
  io.EmitLimited(history + history_size, fresh_size);
  const size_t kept = static_cast<size_t>(out - history) - fresh_size;
  memmove(history, history + fresh_size, kept);
  g_state.zero_below = 0;
  return out - fresh_size;
}

VORDEX_ALWAYS_INLINE void SlideIfFull(Stream& s) {
  if (VORDEX_UNLIKELY(s.out >= s.fresh_end)) {
    s.out = SlideHistory(*s.io, s.out, s.history_size, s.fresh_size);
  }
}

VORDEX_ALWAYS_INLINE void Put(Stream& s, uint32_t literal) {
  *s.out++ = static_cast<uint8_t>(literal);
  SlideIfFull(s);
}

// What follows a run of literals.
enum class Next { kLiterals, kMatch, kEnd };

// Without a literal tree a literal step is 9 bits: the flag 1 and the byte.
// Where the flags of the next six steps lie, each taken as if the steps
// before it were literals.
constexpr uint64_t kStepFlags =
    1ull | 1ull << 9 | 1ull << 18 | 1ull << 27 | 1ull << 36 | 1ull << 45;
constexpr int kPlainLiteralsPerRefill = 6;
static_assert(kPlainLiteralsPerRefill * 9 <= 56,
              "six plain literals fit in a refill");

// The bits that the literals before the first match of the next six steps
// take: 9 per literal, the position of the first flag 0 (54 if none).
inline uint32_t LiteralRunBits(uint64_t bits) {
  return static_cast<uint32_t>(
      __builtin_ctzll((~bits & kStepFlags) | 1ull << 54));
}

// The bytes of those six steps, as if all were literals, in bytes 0-5.
inline uint64_t PackLiterals(uint64_t bits) {
  return (bits >> 1 & 0xFF) | (bits >> 2 & 0xFF00) | (bits >> 3 & 0xFF0000) |
         (bits >> 4 & 0xFF000000) | (bits >> 5 & 0xFF00000000) |
         (bits >> 6 & 0xFF0000000000);
}

// The plain literals (no literal tree) up to the next match, six at most.
//
// While the data lasts they are stored together: six written and the write
// position moved past those that are literals, since a branch per literal
// would be mispredicted at nearly every end of a run. A lone literal before
// a match, the commonest run, goes the same way: a test of its own would be
// mispredicted about as often as it saved the packing. Only a match that
// follows a match is decided by its flag alone. Once the data has ended the
// steps go one at a time, so that the one that reaches past the data is
// where decoding stops.
VORDEX_ALWAYS_INLINE Next PlainLiterals(Stream& s) {
  BitReader& r = s.reader;
  if (VORDEX_LIKELY(r.padding == 0)) {
    if ((r.bits & 1) == 0) return Next::kMatch;
    const uint32_t run_bits = LiteralRunBits(r.bits);
    const uint64_t bytes = PackLiterals(r.bits);
    memcpy(s.out, &bytes, sizeof bytes);
    s.out += run_bits / 9;
    r.Skip(run_bits);
    SlideIfFull(s);
    return run_bits == 9 * kPlainLiteralsPerRefill ? Next::kLiterals
                                                   : Next::kMatch;
  }
  for (int k = 0; k < kPlainLiteralsPerRefill; ++k) {
    if ((r.bits & 1) == 0) return Next::kMatch;
    const uint32_t literal = static_cast<uint32_t>(r.bits >> 1) & 0xFF;
    r.Skip(9);
    if (r.UsedPadding()) return Next::kEnd;
    Put(s, literal);
  }
  return Next::kLiterals;
}

// The coded literals up to the next match, three at most: a refill leaves
// 56 bits, and a literal step takes 17 at most (the flag and a 16-bit
// code). They are taken without looking at the bit count, so that no
// branch depends on the lengths of the codes; per literal, the bit buffer's
// dependency chain is one table load and one shift.
constexpr int kCodedLiteralsPerRefill = 3;
static_assert(kCodedLiteralsPerRefill * (1 + kMaxCodeLength) <= 56,
              "three coded literals fit in a refill");

// The literal table's primary entry for the code after the flag bit. The
// index keeps the flag's place, and the address's scale of half an entry
// takes it off, so that the load waits for no shift: per literal the lookup
// is the chain that the whole loop waits on.
inline TableEntry LiteralEntry(const LiteralTable& literals, uint64_t bits,
                               uint32_t shifted_mask) {
  static_assert(sizeof(TableEntry) % 2 == 0, "half an entry is whole bytes");
  const size_t offset =
      static_cast<size_t>(bits & shifted_mask) * (sizeof(TableEntry) / 2);
  TableEntry entry;
  memcpy(&entry, reinterpret_cast<const uint8_t*>(literals.primary) + offset,
         sizeof entry);
  return entry;
}

VORDEX_ALWAYS_INLINE Next CodedLiterals(Stream& s) {
  BitReader& r = s.reader;
  LiteralTable& literals = s.tables->literal_table;
  Next next = Next::kLiterals;
  // The batch's few bytes fit in the spill area, so the history slides once
  // after them, before any match.
  for (int k = 0; k < kCodedLiteralsPerRefill; ++k) {
    // The flag decides before the lookup has to: a mispredicted step is
    // found out early. The entry's length counts the flag.
    if ((r.bits & 1) == 0) {
      next = Next::kMatch;
      break;
    }
    TableEntry entry = LiteralEntry(literals, r.bits, s.literal_mask);
    if (VORDEX_UNLIKELY(entry >= kLinkEntry)) {
      if (entry & kNoCodeBit) return Next::kEnd;
      entry = ResolveLink(literals, entry, r.bits >> 1);
      if (VORDEX_UNLIKELY(entry & kNoCodeBit)) return Next::kEnd;
    }
    r.Skip(EntryLength(entry));
    if (VORDEX_UNLIKELY(r.UsedPadding())) return Next::kEnd;
    *s.out++ = static_cast<uint8_t>(EntryValue(entry));
  }
  SlideIfFull(s);
  return next;
}

// One match: the flag bit 0, the low distance bits, the distance and length
// codes, and the extra length byte after length symbol 63. Its two codes
// come from the match table in one lookup where they fit it (once the table
// is filled), else from the two tables. False where decoding ends: bits
// that no code begins with, or a step that reaches past the data.
template <bool kLiteralTree>
VORDEX_ALWAYS_INLINE bool Match(Stream& s) {
  // A length of kLongLength takes an extra byte.
  constexpr uint32_t kLongLength = (kLiteralTree ? 3 : 2) + 63;
  BitReader& r = s.reader;
  if (r.count < kMaxStepBits) r.RefillPadded();
  const uint32_t low =
      static_cast<uint32_t>(r.bits >> 1) & ((1u << s.low_bits) - 1);
  ExplodeTables& t = *s.tables;
  // Until the match table is filled no match waits for its load.
  uint32_t both = kNoMatchEntry;
  if (s.match_mask != 0) {
    both = t.match_table.entry[(r.bits >> (1 + s.low_bits)) & s.match_mask];
  }
  uint32_t distance;
  uint32_t length;
  if (VORDEX_LIKELY(both != kNoMatchEntry)) {
    r.Skip(MatchBits(both));
    distance = MatchDistance(both) + low;
    length = MatchLength(both);
  } else {
    // Enough matches have gone this way to repay the match table.
    if (VORDEX_UNLIKELY(--s.tables->match_table.matches_to_fill == 0)) {
      s.match_mask = FillMatchTable(*s.tables);
    }
    r.Skip(1 + s.low_bits);
    TableEntry entry = LookUp(t.distance_table, s.distance_mask, r.bits);
    if (VORDEX_UNLIKELY(entry & kNoCodeBit)) return false;
    r.Skip(EntryLength(entry));
    distance = EntryValue(entry) + low;
    entry = LookUp(t.length_table, s.length_mask, r.bits);
    if (VORDEX_UNLIKELY(entry & kNoCodeBit)) return false;
    r.Skip(EntryLength(entry));
    length = EntryValue(entry);
  }
  if (length == kLongLength) {
    length += r.Peek(8);
    r.Skip(8);
  }
  if (VORDEX_UNLIKELY(r.UsedPadding())) return false;
  // Every match, with or without the extra byte, copies as a byte loop
  // would: a distance of 1 repeats the previous byte.
  internal::CopyMatch(s.out, distance, length, s.copy_tested_from);
  s.out += length;
  SlideIfFull(s);
  return true;
}

// Whether the length tree gives the lengths over 16 an eighth of its code
// space or more, as text's trees do: then the entry's match copies move 32
// bytes before they test the length. A code of L bits stands for about
// 2^-L of the matches, so the tree tells this before any match is decoded.
bool MatchesRunLong(const uint8_t* length_bit_lengths,
                    uint32_t min_match_length) {
  uint32_t space = 0;  // in 2^-16 of the code space
  for (uint32_t symbol = 17 - min_match_length; symbol < 64; ++symbol) {
    space += 0x10000u >> length_bit_lengths[symbol];
  }
  return space >= 0x10000u / 8;
}

// Decodes until the data ends; returns the write position in the history.
// A step that reaches past the data ends the decoding before it writes
// anything, as do bits that no code begins with.
template <bool kLiteralTree>
uint8_t* ExplodeStream(Stream& s) {
  for (;;) {
    s.reader.RefillPadded();
    const Next next = kLiteralTree ? CodedLiterals(s) : PlainLiterals(s);
    if (next == Next::kEnd) break;
    if (next == Next::kMatch && !Match<kLiteralTree>(s)) {
      break;
    }
  }
  // Coded literals that end the data leave the fresh area as full as one
  // at a time would have.
  SlideIfFull(s);
  return s.out;
}

}  // namespace

namespace internal {

uint32_t FreshAreaSize(uint32_t window_size) {
  const uint32_t fresh =
      (kMinFresh + window_size - 1) / window_size * window_size;
  return fresh <= kMaxFresh ? fresh : kMinFresh;
}

}  // namespace internal

ExplodeResult ExplodeEntry(CompressedSource& source, OutputSink& sink,
                           const WorkBuffers& buffers, uint16_t flags,
                           uint32_t compressed_size,
                           uint32_t uncompressed_size) {
  DecompressIo& io = TheDecompressIo();
  io.Start(source, sink, buffers, compressed_size, uncompressed_size);
  ExplodeTables& t = g_state.tables;
  const bool literal_tree = (flags & kLiteralTreeFlag) != 0;
  uint32_t min_match_length = 2;
  if (literal_tree) {
    if (ReadTree(io, t.LiteralBitLengths, 256, &t.literal_shape) !=
        TreeStatus::kGood) {
      return ExplodeResult::kBadLiteralTree;
    }
    BuildLiteralTables(t);
    min_match_length = 3;
  }
  const bool large = (flags & kLargeDictionaryFlag) != 0;
  const uint32_t history_size = large ? 8192 : 4096;
  const uint32_t low_bits = large ? 7 : 6;
  // The distance tree is read only after a good length tree.
  if (ReadTree(io, t.LengthBitLengths, 64, &t.length_shape) !=
          TreeStatus::kGood ||
      ReadTree(io, t.DistanceBitLengths, 64, &t.distance_shape) !=
          TreeStatus::kGood) {
    return ExplodeResult::kBadLengthOrDistanceTree;
  }
  BuildLengthDistanceTables(t, min_match_length, low_bits);

  if (g_state.zero_below < history_size) {
    memset(g_state.history + g_state.zero_below, 0,
           history_size - g_state.zero_below);
  }
  g_state.zero_below = history_size;
  Stream s;
  s.reader.Attach(io);
  s.out = g_state.history + history_size;
  s.history_size = history_size;
  s.fresh_size = internal::FreshAreaSize(buffers.size);
  s.fresh_end = s.out + s.fresh_size;
  s.io = &io;
  s.tables = &t;
  s.literal_mask = t.literal_table.index_mask << 1;
  s.length_mask = t.length_table.index_mask;
  s.distance_mask = t.distance_table.index_mask;
  s.match_mask = t.match_table.index_mask;
  s.low_bits = low_bits;
  s.copy_tested_from =
      MatchesRunLong(t.LengthBitLengths, min_match_length) ? 0 : 16;
  uint8_t* const end =
      literal_tree ? ExplodeStream<true>(s) : ExplodeStream<false>(s);
  uint8_t* const fresh = g_state.history + history_size;
  io.EmitLast(fresh, static_cast<uint32_t>(end - fresh));
  return ExplodeResult::kDecoded;
}

}  // namespace decompress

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
constexpr uint32_t kSpill = kLongestMatch + internal::kCopyOvershoot + 1;

constexpr bool FreshAreasFit() {
  for (uint32_t s = kMinWorkBufferSize; s <= kMaxWorkBufferSize; s += 2048) {
    if ((kMinFresh + s - 1) / s * s > kMaxFresh) return false;
  }
  return true;
}
static_assert(FreshAreasFit(), "every work buffer size has its fresh area");

// The HistoryBuffer.
uint8_t g_history[kMaxHistory + kMaxFresh + kSpill];
// The history is zero below this offset. Only slides write below the fresh
// area, so an entry that never slides leaves the next one with the same
// dictionary size nothing to clear, and one of the other size only what
// lies between the two.
uint32_t g_zero_below = kMaxHistory;
ExplodeTables g_tables;

struct Parameters {
  uint32_t history;  // D
  uint32_t fresh;    // the fresh area
  uint32_t low_bits;
};

// Loads bytes up to more than 56 bits, reading the next block when the
// staged bytes run out, and zero padding once the data has ended.
inline void FillForStep(BitReader& reader, DecompressIo& io) {
  while (reader.count <= 56) {
    if (reader.next != reader.end) {
      reader.TakeByte();
    } else if (io.RefillStaging() != 0) {
      reader.Attach(io);
    } else {
      reader.count += 8;
      reader.padding += 8;
    }
  }
}

// Passes the fresh area to the sink and moves the history and the overrun
// down by the fresh area's size; returns the new write position.
uint8_t* SlideHistory(uint8_t* out, const Parameters& p) {
  DecompressIo& io = TheDecompressIo();
  io.EmitLimited(g_history + p.history, p.fresh);
  const size_t kept = static_cast<size_t>(out - g_history) - p.fresh;
  memmove(g_history, g_history + p.fresh, kept);
  g_zero_below = 0;
  return out - p.fresh;
}

// Without a literal tree a literal step is 9 bits: the flag 1 and the byte.
// Where the flags of the next six steps lie, each taken as if the steps
// before it were literals.
constexpr uint64_t kStepFlags =
    1ull | 1ull << 9 | 1ull << 18 | 1ull << 27 | 1ull << 36 | 1ull << 45;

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

inline void Refill(BitReader& reader, DecompressIo& io) {
  if (VORDEX_LIKELY(reader.CanRefillFast())) {
    reader.RefillFast();
  } else {
    FillForStep(reader, io);
  }
}

// Decodes until the data ends; returns the write position in g_history.
//
// A refill leaves at least 56 bits: room for three literal steps with a
// literal tree (17 bits at most each: the flag and a 16-bit code) or six
// without (9 bits), taken without looking at the bit count, so that no
// branch depends on the lengths of the codes. A match, which may take 48
// bits, refills first when fewer remain. Per literal, the bit buffer's
// dependency chain is one table load and one shift.
//
// Without a literal tree, the literals from one up to the next match are
// stored together, six written and the pointer moved past those that are
// literals: a branch per literal would be mispredicted at nearly every end
// of a run of literals. Once the data has ended the steps go one at a time,
// so that the one that reaches past the data is where decoding stops.
//
// A match takes its two codes from the match table in one lookup where they
// fit it (and the table has been filled), else from the two tables.
template <bool kLiteralTree, bool kLargeDictionary>
uint8_t* ExplodeStream(const Parameters& p) {
  DecompressIo& io = TheDecompressIo();
  const LiteralTable& literals = g_tables.literal_table;
  const uint32_t literal_mask = literals.index_mask;
  constexpr int kLiteralsPerRefill = kLiteralTree ? 3 : 6;
  static_assert(
      kLiteralsPerRefill * (kLiteralTree ? 1 + kMaxCodeLength : 9) <= 56,
      "the literals between two refills fit in 56 bits");
  const LengthTable& lengths = g_tables.length_table;
  const uint32_t length_mask = lengths.index_mask;
  const DistanceTable& distances = g_tables.distance_table;
  const uint32_t distance_mask = distances.index_mask;
  const MatchTable& matches = g_tables.match_table;
  const uint32_t match_mask = matches.index_mask;
  // Fixed for each of the four kinds of entry, so that they cost no
  // registers in the loop. A length of long_length takes an extra byte.
  constexpr uint32_t low_bits = kLargeDictionary ? 7 : 6;
  constexpr uint32_t low_mask = (1u << low_bits) - 1;
  constexpr uint32_t long_length = (kLiteralTree ? 3 : 2) + 63;
  BitReader reader;
  reader.Attach(io);
  uint8_t* out = g_history + p.history;
  uint8_t* const fresh_end = out + p.fresh;
  for (;;) {
    Refill(reader, io);
    if (!kLiteralTree && VORDEX_LIKELY(reader.padding == 0)) {
      if ((reader.bits & 1) == 0) goto match;
      // One literal and a match, the commonest run in text, costs no more
      // than a literal of the loop below.
      if ((reader.bits & 0x200) == 0) {
        *out++ = static_cast<uint8_t>(reader.bits >> 1);
        reader.Skip(9);
        if (VORDEX_UNLIKELY(out >= fresh_end)) out = SlideHistory(out, p);
        goto match;
      }
      const uint32_t run_bits = LiteralRunBits(reader.bits);
      const uint64_t bytes = PackLiterals(reader.bits);
      memcpy(out, &bytes, sizeof bytes);
      out += run_bits / 9;
      reader.Skip(run_bits);
      if (VORDEX_UNLIKELY(out >= fresh_end)) out = SlideHistory(out, p);
      if (run_bits == 9 * kLiteralsPerRefill) continue;
      goto match;
    }
    for (int k = 0; k < kLiteralsPerRefill; ++k) {
      uint32_t literal;
      if (kLiteralTree) {
        // The flag and a short literal code in one lookup.
        TableEntry entry = literals.primary[reader.bits & literal_mask];
        if (entry == kMatchStep) goto match;
        if (VORDEX_UNLIKELY(entry >= kLinkEntry)) {
          if (entry & kNoCodeBit) return out;
          entry = FollowLink(literals.sub, entry, reader.bits);
          if (VORDEX_UNLIKELY(entry & kNoCodeBit)) return out;
        }
        reader.Skip(EntryLength(entry));
        literal = EntryValue(entry);
      } else {
        if ((reader.bits & 1) == 0) goto match;
        literal = static_cast<uint32_t>(reader.bits >> 1) & 0xFF;
        reader.Skip(9);
      }
      if (VORDEX_UNLIKELY(reader.padding != 0) && reader.UsedPadding()) {
        return out;
      }
      *out++ = static_cast<uint8_t>(literal);
      if (VORDEX_UNLIKELY(out >= fresh_end)) out = SlideHistory(out, p);
    }
    continue;
  match:
    // A match: the flag bit 0, the low distance bits, the distance and
    // length codes, and the extra length byte after length symbol 63.
    if (reader.count < kMaxStepBits) Refill(reader, io);
    const uint32_t low = static_cast<uint32_t>(reader.bits >> 1) & low_mask;
    uint32_t distance;
    uint32_t length;
    const uint32_t both =
        matches.entry[(reader.bits >> (1 + low_bits)) & match_mask];
    if (VORDEX_LIKELY(both != kNoMatchEntry)) {
      reader.Skip(MatchBits(both));
      distance = MatchDistance(both) + low;
      length = MatchLength(both);
    } else {
      reader.Skip(1 + low_bits);
      TableEntry entry = LookUp(distances, distance_mask, reader.bits);
      if (VORDEX_UNLIKELY(entry & kNoCodeBit)) return out;
      reader.Skip(EntryLength(entry));
      distance = EntryValue(entry) + low;
      entry = LookUp(lengths, length_mask, reader.bits);
      if (VORDEX_UNLIKELY(entry & kNoCodeBit)) return out;
      reader.Skip(EntryLength(entry));
      length = EntryValue(entry);
    }
    if (length == long_length) {
      length += reader.Peek(8);
      reader.Skip(8);
    }
    if (VORDEX_UNLIKELY(reader.padding != 0) && reader.UsedPadding()) {
      return out;
    }
    // Every match, with or without the extra byte, copies as a byte loop
    // would: a distance of 1 repeats the previous byte.
    internal::CopyMatch(out, distance, length);
    out += length;
    if (VORDEX_UNLIKELY(out >= fresh_end)) out = SlideHistory(out, p);
  }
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
  ExplodeTables& t = g_tables;
  const bool literal_tree = (flags & kLiteralTreeFlag) != 0;
  uint32_t min_match_length = 2;
  if (literal_tree) {
    if (ReadTree(io, t.LiteralBitLengths, 256, &t.literal_shape) !=
        TreeStatus::kGood) {
      return ExplodeResult::kBadLiteralTree;
    }
    BuildLiteralTables(t, compressed_size);
    min_match_length = 3;
  }
  const bool large = (flags & kLargeDictionaryFlag) != 0;
  Parameters p;
  p.history = large ? 8192 : 4096;
  p.low_bits = large ? 7 : 6;
  p.fresh = internal::FreshAreaSize(buffers.size);
  // The distance tree is read only after a good length tree.
  if (ReadTree(io, t.LengthBitLengths, 64, &t.length_shape) !=
          TreeStatus::kGood ||
      ReadTree(io, t.DistanceBitLengths, 64, &t.distance_shape) !=
          TreeStatus::kGood) {
    return ExplodeResult::kBadLengthOrDistanceTree;
  }
  BuildLengthDistanceTables(t, min_match_length, p.low_bits, compressed_size);

  if (g_zero_below < p.history) {
    memset(g_history + g_zero_below, 0, p.history - g_zero_below);
  }
  g_zero_below = p.history;
  uint8_t* const end = literal_tree ? (large ? ExplodeStream<true, true>(p)
                                             : ExplodeStream<true, false>(p))
                                    : (large ? ExplodeStream<false, true>(p)
                                             : ExplodeStream<false, false>(p));
  uint8_t* const fresh = g_history + p.history;
  io.EmitLimited(fresh, static_cast<uint32_t>(end - fresh));
  io.FlushWindow();
  return ExplodeResult::kDecoded;
}

}  // namespace decompress

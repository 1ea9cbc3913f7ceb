// Unshrinking. Two decoders share one code table and one output buffer.
//
// The step-by-step decoder follows the format's rules literally: strings are
// built on a stack by walking prefix chains, with the checks for free codes
// and the limit of 8,192 rounds that corrupt streams need. The tests run it
// alone as the reference of the fast decoder.
//
// The fast decoder follows the same rules but replaces most walks by block
// copies. A code's chain string is what its prefix chain spells, the string
// a walk gives. A code is trusted when, at its assignment, the previous code
// was in use and its last output was its chain string. The new code's chain
// string is then that output plus one byte, and it cannot change while the
// code stands: a partial clear keeps every link of the chain in use, because
// each link is the prefix of a code in the cleared range (free codes count
// too), and codes in use are never reassigned. Each code remembers where
// that output lies and its length, so that its string is one overlapping
// copy. Codes that are not trusted (after a partial clear freed the previous
// code, as real encoders cause, or in corrupt data) have their strings built
// by the rules.
//
// Output goes into one linear buffer. The format's 2,048-byte output buffer
// is modelled by the count of bytes passed on: bytes go to the window only in
// multiples of 2,048, and only once a further byte exists, so the sink sees
// exactly the pieces that the format's flushes would give it, and the last 1
// to 2,048 bytes stay pending for FinishUnshrink.
#include "decompress/unshrink.h"

#include <string.h>

#include "decompress/bit_reader.h"
#include "decompress/match_copy.h"

namespace decompress {
namespace {

using internal::BitReader;
using internal::CopyMatch;

constexpr uint32_t kCodeCount = 8192;
constexpr uint32_t kEscape = 256;
constexpr uint32_t kFirstAssigned = 257;
constexpr uint32_t kFirstCodeSize = 9;
constexpr uint32_t kMaxCodeSize = 13;
static_assert(1u << kMaxCodeSize == kCodeCount,
              "a code of the widest size names a code of the table");
constexpr uint32_t kChainLimit = 8192;
// The first character, at most two pushes before the walk, and the walk.
constexpr uint32_t kMaxString = kChainLimit + 3;

// g_buffer holds the 256 byte values, then the output from kOutputStart on:
// the string of a byte code is copied from the front like any other string,
// so the fast decoder does not branch on bytes and codes. Decoding slides
// the output once the write index passes kWriteLimit, keeping the last kKeep
// bytes: the fast decoder's copies find most of their strings there, and the
// bytes not yet passed on (2,048 at most) stay.
constexpr uint32_t kOutputStart = 256 + 16;  // a copy reads 16 bytes
constexpr uint32_t kWriteLimit = kOutputStart + (1u << 17);
constexpr uint32_t kKeep = 1u << 15;
static_assert(kKeep >= kMaxString + kStagingSize,
              "a slide keeps the previous string and the pending bytes");
static_assert(kWriteLimit + kMaxString < (1u << 18),
              "every index into the buffer fits a copy word");
uint8_t g_buffer[kWriteLimit + kMaxString + internal::kCopyOvershoot + 1];

// The code table. Marks: 1 while a code stands for a string; the marks of
// the byte codes are set once and stay 1. Between entries every mark, prefix
// and suffix from code 256 up is 0, so that a corrupt entry that reads codes
// it never assigned reads the same zeros whatever came before it.
//
// `copy` serves the fast decoder only, one word per code so that a string
// costs one load besides its mark:
//   bits 0-17   where the code's string last lay in g_buffer; all ones once
//               it has slid out of g_buffer, which no write index reaches,
//               so that the test for a copy also sends it to a chain walk
//   bits 18-31  its length; 0 when the code is not trusted or free, and its
//               string must be built by the rules
// The words of the byte codes point at the byte values at the front of
// g_buffer, and their marks stay 1.
struct CodeTable {
  uint16_t prefix[kCodeCount];
  uint8_t suffix[kCodeCount];
  // One mark past the table, set: the search for a free code stops there.
  uint8_t mark[kCodeCount + 1];
  uint32_t copy[kCodeCount];
};
CodeTable g_table;

constexpr uint32_t kCopyPositionBits = 18;
constexpr uint32_t kCopyPositionMask = (1u << kCopyPositionBits) - 1;
constexpr uint32_t kSlidOut = kCopyPositionMask;
static_assert(kMaxString + 1 <= UINT32_MAX >> kCopyPositionBits,
              "every string's length and one more fit a copy word");

inline uint32_t CopyPosition(uint32_t word) { return word & kCopyPositionMask; }
inline uint32_t CopyLength(uint32_t word) { return word >> kCopyPositionBits; }
inline constexpr uint32_t MakeCopyWord(uint32_t position, uint32_t length) {
  return length << kCopyPositionBits | position;
}

// The decode stack of the step-by-step decoder, filled from its end down.
uint8_t g_stack[kMaxString];

// The entry's decoding state besides the bit reader and the previous code:
// one instance, used by both decoders and their helpers directly, so that
// no copy of it needs to be kept in step.
struct EntryState {
  uint32_t free_position;
  uint32_t high_water;
  // The fast decoder's next free codes, in the order the step-by-step
  // decoder's search finds them, up to an entry kListEnd: at a partial
  // clear the codes it freed, after them and before the first clear those
  // found by ListFreeCodes. Only assignment takes a listed code out of use,
  // and it takes them in order, so the list stands in for the search.
  uint16_t free_list[kCodeCount + 1];
  uint32_t list_from;  // where ListFreeCodes searches on
  // At least the highest code whose mark, prefix or suffix the entry
  // wrote; the clean-up clears the table up to it.
  uint32_t highest_touched;
  bool search_mode;
  bool cleanup_due;
  bool finish_due;
  uint32_t write;  // the write index into g_buffer
  uint64_t base;   // output bytes that lay before g_buffer[kOutputStart]
  uint64_t moved;  // output bytes passed to the window
};
EntryState g_entry;

// The end of the free list: ListFreeCodes extends it.
constexpr uint16_t kListEnd = kCodeCount + 1;

// The decoder state after the first code.
struct Decoder {
  BitReader reader;
  uint32_t code_size;
  uint32_t previous;       // the code decoded last
  uint8_t previous_first;  // the first character of its string
  uint32_t write;
};

// The next code of `width` bits; false at the end of the data.
inline bool ReadCode(BitReader& reader, uint32_t width, uint32_t* code) {
  if (!reader.FillForCode(width)) return false;
  *code = reader.Peek(width);
  reader.Skip(width);
  return true;
}

// The code size with its mask, which the fast decoder would otherwise make
// anew for every code.
struct CodeWidth {
  uint32_t bits;
  uint32_t mask;
  void Set(uint32_t width) {
    bits = width;
    mask = (1u << width) - 1;
  }
};

inline bool ReadCode(BitReader& reader, CodeWidth width, uint32_t* code) {
  if (!reader.FillForCode(width.bits)) return false;
  *code = static_cast<uint32_t>(reader.bits) & width.mask;
  reader.Skip(width.bits);
  return true;
}

// The fast decoder assigns codes in ascending order between partial clears,
// so the highest it assigned is the one below the free position; this
// brings the highest touched code up to date before anything reads it.
inline void NoteAssigned(EntryState& e) {
  const uint32_t last = e.free_position - 1;
  if (last > e.highest_touched) e.highest_touched = last;
}

// The first code from `from` up whose mark is 0; kCodeCount if none. Marks
// are 0 or 1, so eight are tested at a time.
uint32_t FindFree(uint32_t from) {
  while (from + 8 <= kCodeCount) {
    uint64_t marks;
    memcpy(&marks, g_table.mark + from, 8);
    const uint64_t free_bytes = ~marks & 0x0101010101010101ull;
    if (free_bytes != 0) {
      return from + static_cast<uint32_t>(__builtin_ctzll(free_bytes) >> 3);
    }
    from += 8;
  }
  while (from < kCodeCount && g_table.mark[from] != 0) ++from;
  return from;
}

// Frees every code from 257 up to the high-water code that is not the
// prefix of a code in that range. Free codes count as well: their prefix
// entries keep their last values, and those codes stay in use.
void PartialClear(EntryState& e) {
  NoteAssigned(e);
  if (e.free_position > e.high_water) e.high_water = e.free_position;
  const uint32_t high_water = e.high_water;
  memset(g_table.mark + kFirstAssigned, 0, high_water - kFirstAssigned);
  // A byte prefix finds its mark already 1: no branch on the prefix. The
  // bitwise or of the prefixes is at least the highest of them, which is
  // all the clean-up needs to know.
  uint32_t any_prefix = 0;
#pragma GCC unroll 4
  for (uint32_t c = kFirstAssigned; c < high_water; ++c) {
    const uint32_t prefix = g_table.prefix[c];
    g_table.mark[prefix] = 1;
    any_prefix |= prefix;
  }
  if (any_prefix > e.highest_touched) e.highest_touched = any_prefix;
  uint32_t count = 0;
#pragma GCC unroll 2
  for (uint32_t c = kFirstAssigned; c < high_water; ++c) {
    e.free_list[count] = static_cast<uint16_t>(c);
    count += g_table.mark[c] == 0;
  }
  e.free_list[count] = kListEnd;
  e.list_from = high_water;
  // A free code's length must read 0 so that the fast decoder's one test of
  // the copy word also tests the mark.
#pragma GCC unroll 2
  for (uint32_t i = 0; i < count; ++i) g_table.copy[e.free_list[i]] = 0;
  e.free_position = kFirstAssigned;
  e.search_mode = true;
}

// Lists anew the free codes among the next kListStep codes from where the
// list ended, or further on if none of them is free, with kListEnd after
// them; kCodeCount alone once no code is free. Codes from the high-water
// code up are free unless a corrupt prefix named them in a partial clear,
// and before the first clear every code not yet listed is.
void ListFreeCodes(EntryState& e) {
  constexpr uint32_t kListStep = 64;
  // Four list entries in one word: code c + i in the i-th 16 bits.
  constexpr uint64_t kFourTimes = 0x0001000100010001ull;
  constexpr uint64_t kFourSteps = 0x0003000200010000ull;
  uint32_t c = e.list_from;
  uint32_t count = 0;
  while (count == 0 && c < kCodeCount) {
    const uint32_t end =
        c + kListStep < kCodeCount ? c + kListStep : kCodeCount;
    while (c < end) {
      // Above the high-water code, eight codes in a row are usually free.
      uint64_t marks = 1;
      if (c + 8 <= end) memcpy(&marks, g_table.mark + c, 8);
      if (marks == 0) {
        const uint64_t first_four = c * kFourTimes + kFourSteps;
        const uint64_t next_four = first_four + 4 * kFourTimes;
        memcpy(e.free_list + count, &first_four, 8);
        memcpy(e.free_list + count + 4, &next_four, 8);
        count += 8;
        c += 8;
      } else {
        e.free_list[count] = static_cast<uint16_t>(c);
        count += g_table.mark[c] == 0;
        ++c;
      }
    }
  }
  e.free_list[count] = count != 0 ? kListEnd : kCodeCount;
  e.list_from = c;
}

// Where the fast decoder takes its next free code from: the list entry at
// `listed`, or, once it reads kListEnd, the start of the list extended.
const uint16_t* ListedFreeCode(EntryState& e, const uint16_t* listed) {
  if (*listed != kListEnd) return listed;
  ListFreeCodes(e);
  return e.free_list;
}

// Passes to the window every byte that the format's 2,048-byte output
// buffer would have flushed by now: all but the last 1 to 2,048.
void MoveCompletedBytes(uint32_t write) {
  EntryState& e = g_entry;
  const uint64_t total = e.base + (write - kOutputStart);
  if (total == 0) return;
  const uint64_t movable = (total - 1) / kStagingSize * kStagingSize;
  if (movable <= e.moved) return;
  TheDecompressIo().EmitLimited(g_buffer + kOutputStart + (e.moved - e.base),
                                static_cast<uint32_t>(movable - e.moved));
  e.moved = movable;
}

// Makes room at the end of g_buffer; returns by how much every output index
// into it moved down. The fast decoder's positions move with the bytes.
uint32_t SlideOutput(uint32_t write) {
  MoveCompletedBytes(write);
  NoteAssigned(g_entry);
  const uint32_t shift = write - kOutputStart - kKeep;
  memmove(g_buffer + kOutputStart, g_buffer + write - kKeep, kKeep);
  g_entry.base += shift;
  uint32_t* copy = g_table.copy;
  // Kept are the positions from first_kept up to kSlidOut, which stays: one
  // unsigned comparison, without a branch that strings would mispredict.
  const uint32_t first_kept = shift + kOutputStart;
  for (uint32_t c = kFirstAssigned; c <= g_entry.highest_touched; ++c) {
    const uint32_t position = CopyPosition(copy[c]);
    const bool kept = position - first_kept < kSlidOut - first_kept;
    copy[c] = kept ? copy[c] - shift : copy[c] | kSlidOut;
  }
  return shift;
}

// The write index at which the decoding loop looks up from its work: where
// the output reaches the entry's stated size, or else where g_buffer must
// slide. Nothing past the stated size would reach the sink, so decoding
// ends there; a lying size cannot make an entry decode without end.
uint32_t CheckPoint() {
  const uint64_t stated = TheDecompressIo().expected_size_;
  const uint64_t at_size =
      kOutputStart + (stated > g_entry.base ? stated - g_entry.base : 0);
  return at_size <= kWriteLimit ? static_cast<uint32_t>(at_size)
                                : kWriteLimit + 1;
}

bool ReachedStatedSize(uint32_t write) {
  return g_entry.base + (write - kOutputStart) >=
         TheDecompressIo().expected_size_;
}

// Writes the string of a trusted code backwards from its known length, for a
// string that has slid out of g_buffer: its chain ends at a byte after
// exactly length - 1 links.
void WriteChain(uint8_t* to, uint32_t code, uint32_t length) {
  uint8_t* at = to + length - 1;
  uint32_t link = code;
  while (at > to) {
    *at-- = g_table.suffix[link];
    link = g_table.prefix[link];
  }
  *at = static_cast<uint8_t>(link);
}

// The string of `code` (above 256) on the decode stack; nullptr when the
// code is to be skipped because its string leads to a free code.
const uint8_t* BuildString(uint32_t code, uint32_t previous,
                           uint8_t previous_first) {
  uint8_t* top = g_stack + kMaxString;
  uint32_t link;
  // Whether the string goes on with the previous code's, as for a code not
  // yet assigned or one whose prefix is free: then a free link abandons it.
  bool from_previous;
  if (g_table.mark[code] == 0) {
    *--top = previous_first;
    link = previous;
    from_previous = true;
  } else {
    *--top = g_table.suffix[code];
    link = g_table.prefix[code];
    from_previous = link >= kEscape && g_table.mark[link] == 0;
    if (from_previous) {
      *--top = previous_first;
      link = previous;
    }
  }
  if (from_previous && link >= kEscape && g_table.mark[link] == 0) {
    return nullptr;
  }
  // Only a cycle in corrupt data runs into the limit; the string then ends
  // with whatever code was reached.
  for (uint32_t round = 0; link >= kEscape && round < kChainLimit; ++round) {
    *--top = g_table.suffix[link];
    link = g_table.prefix[link];
  }
  *--top = static_cast<uint8_t>(link);
  return top;
}

// Decodes the rest of the entry step by step.
UnshrinkResult DecodeStepByStep(Decoder d) {
  EntryState& e = g_entry;
  UnshrinkResult result;
  for (;;) {
    if (d.write > kWriteLimit) d.write -= SlideOutput(d.write);
    uint32_t code;
    if (!ReadCode(d.reader, d.code_size, &code)) {
      result = UnshrinkResult::kEndOfData;
      break;
    }
    if (code == kEscape) {
      uint32_t sub_code;
      if (!ReadCode(d.reader, d.code_size, &sub_code)) {
        result = UnshrinkResult::kEndOfData;
        break;
      }
      if (sub_code == 1 && d.code_size < kMaxCodeSize) {
        ++d.code_size;
        continue;
      }
      if (sub_code == 2) {
        PartialClear(e);
        continue;
      }
      result = UnshrinkResult::kInvalidData;
      break;
    }
    uint8_t first;
    if (code < kEscape) {
      first = static_cast<uint8_t>(code);
      g_buffer[d.write++] = first;
    } else {
      const uint8_t* string = BuildString(code, d.previous, d.previous_first);
      if (string == nullptr) continue;
      const uint32_t length =
          static_cast<uint32_t>(g_stack + kMaxString - string);
      memcpy(g_buffer + d.write, string, length);
      d.write += length;
      first = *string;
    }
    d.previous_first = first;
    const uint32_t assigned =
        e.search_mode ? FindFree(e.free_position) : e.free_position;
    if (assigned >= kCodeCount) {
      result = UnshrinkResult::kInvalidData;
      break;
    }
    g_table.prefix[assigned] = static_cast<uint16_t>(d.previous);
    g_table.suffix[assigned] = first;
    g_table.mark[assigned] = 1;
    if (assigned > e.highest_touched) e.highest_touched = assigned;
    e.free_position = assigned + 1;
    d.previous = code;
  }
  e.write = d.write;
  return result;
}

// The decoder with block copies; see the top of the file. It follows every
// rule of the step-by-step decoder, taking the copy only where it is proven
// to give the same string.
//
// A chain string's links are distinct codes in use, so it is at most
// kCodeCount - kFirstAssigned + 1 bytes long: the walk's limit of kChainLimit
// rounds, which only a cycle in corrupt data reaches, never cuts one short.
static_assert(kCodeCount - kFirstAssigned + 1 < kChainLimit,
              "a chain string is never cut by the chain limit");
UnshrinkResult DecodeFast(Decoder d) {
  uint8_t* const out = g_buffer;
  BitReader reader = d.reader;
  CodeWidth code_size;
  code_size.Set(d.code_size);
  uint32_t write = d.write;
  uint32_t previous = d.previous;
  uint8_t previous_first = d.previous_first;
  EntryState& e = g_entry;
  // The copy word the next assigned code gets: where the previous code's
  // output lies and its length plus one, when that output was the previous
  // code's chain string (the string its prefix chain spells, which a walk
  // gives) and that code is in use; 0 otherwise. The previous code counts
  // as in use while its output is a chain string: only a partial clear
  // frees a code in use, and one that was free when decoded either was
  // assigned then or gave no chain string.
  uint32_t next_copy = previous < kEscape ? MakeCopyWord(write - 1, 2) : 0;
  // The next free code in the list, the code that the next string is
  // assigned. kListEnd when the list needs extending, which waits until
  // a code is to be assigned.
  const uint16_t* listed = e.free_list;
  UnshrinkResult result;
  uint32_t check_at = CheckPoint();
  for (;;) {
    if (VORDEX_UNLIKELY(write >= check_at)) {
      if (ReachedStatedSize(write)) {
        result = UnshrinkResult::kEndOfData;
        break;
      }
      const uint32_t shift = SlideOutput(write);
      write -= shift;
      if (next_copy != 0) next_copy -= shift;
      check_at = CheckPoint();
    }
    uint32_t code;
    if (!ReadCode(reader, code_size, &code)) {
      result = UnshrinkResult::kEndOfData;
      break;
    }
    if (VORDEX_UNLIKELY(code == kEscape)) {
      uint32_t sub_code;
      if (!ReadCode(reader, code_size, &sub_code)) {
        result = UnshrinkResult::kEndOfData;
        break;
      }
      if (sub_code == 1 && code_size.bits < kMaxCodeSize) {
        code_size.Set(code_size.bits + 1);
        continue;
      }
      if (sub_code != 2) {
        result = UnshrinkResult::kInvalidData;
        break;
      }
      PartialClear(e);
      listed = e.free_list;
      // The clear may have freed the previous code: its output then no
      // longer spells any code's chain string.
      if (g_table.mark[previous] == 0) next_copy = 0;
      continue;
    }
    const uint32_t start = write;
    uint32_t length;
    // The copy word of the code assigned after this one (see next_copy).
    uint32_t copy_after;
    // Bytes are in use and trusted, with their strings at the front.
    const uint32_t copy = g_table.copy[code];
    if (CopyLength(copy) != 0) {
      length = CopyLength(copy);
      const uint32_t at = CopyPosition(copy);
      if (VORDEX_LIKELY(at < write)) {
        CopyMatch(out + write, write - at, length);
      } else {
        WriteChain(out + write, code, length);
      }
      copy_after = MakeCopyWord(start, length + 1);
    } else if (g_table.mark[code] == 0 && next_copy != 0) {
      // A free code: the previous string and its own first character,
      // which the copy reads as the byte it has just written. It is the
      // code's chain string only if the code is the one assigned now.
      length = CopyLength(next_copy);
      CopyMatch(out + write, length - 1, length);
      listed = ListedFreeCode(e, listed);
      copy_after = code == *listed ? MakeCopyWord(start, length + 1) : 0;
    } else {
      const uint8_t* string = BuildString(code, previous, previous_first);
      if (string == nullptr) continue;
      length = static_cast<uint32_t>(g_stack + kMaxString - string);
      memcpy(out + write, string, length);
      copy_after = 0;
    }
    write += length;
    uint32_t next_code = *listed;
    if (VORDEX_UNLIKELY(next_code >= kCodeCount)) {
      listed = ListedFreeCode(e, listed);
      next_code = *listed;
      if (next_code >= kCodeCount) {
        result = UnshrinkResult::kInvalidData;
        break;
      }
    }
    // The new code's string is the previous output and one byte, which
    // next_copy locates when that output is a chain string.
    const uint8_t first = out[start];
    g_table.copy[next_code] = next_copy;
    g_table.prefix[next_code] = static_cast<uint16_t>(previous);
    g_table.suffix[next_code] = first;
    g_table.mark[next_code] = 1;
    e.free_position = next_code + 1;
    ++listed;
    previous = code;
    previous_first = first;
    next_copy = copy_after;
  }
  NoteAssigned(e);
  e.write = write;
  return result;
}

// The decoder is a template argument so that the stub, which only ever
// decodes fast, links no step-by-step decoder.
template <bool kFast>
UnshrinkResult DecodeShrunk() {
  DecompressIo& io = TheDecompressIo();
  Decoder d;
  d.reader.Attach(io);
  d.code_size = kFirstCodeSize;
  uint32_t first;
  if (!ReadCode(d.reader, d.code_size, &first)) {
    g_entry.write = kOutputStart;
    return UnshrinkResult::kEndOfData;
  }
  // The first code is taken as a byte, whatever its value, and defines no
  // code.
  g_buffer[kOutputStart] = static_cast<uint8_t>(first);
  d.write = kOutputStart + 1;
  d.previous = first;
  d.previous_first = static_cast<uint8_t>(first);
  return kFast ? DecodeFast(d) : DecodeStepByStep(d);
}

void CleanUp() {
  const uint32_t highest = g_entry.highest_touched;
  const uint32_t count = highest + 1 - kEscape;
  memset(g_table.mark + kEscape, 0, count);
  memset(g_table.suffix + kEscape, 0, count);
  memset(g_table.prefix + kEscape, 0, count * sizeof g_table.prefix[0]);
  memset(g_table.copy + kEscape, 0, count * sizeof g_table.copy[0]);
  g_entry.highest_touched = kEscape;
  g_entry.cleanup_due = false;
}

template <bool kFast>
UnshrinkResult RunUnshrink(CompressedSource& source, OutputSink& sink,
                           const WorkBuffers& buffers, uint32_t compressed_size,
                           uint32_t uncompressed_size) {
  // A caller that skipped FinishUnshrink must not leave marks behind.
  if (g_entry.cleanup_due) CleanUp();
  static bool bytes_ready = false;
  if (!bytes_ready) {
    for (uint32_t c = 0; c < kEscape; ++c) {
      g_buffer[c] = static_cast<uint8_t>(c);
      g_table.mark[c] = 1;
      g_table.copy[c] = MakeCopyWord(c, 1);
    }
    g_table.mark[kCodeCount] = 1;
    bytes_ready = true;
  }
  TheDecompressIo().Start(source, sink, buffers, compressed_size,
                          uncompressed_size);
  EntryState& e = g_entry;
  e.free_position = kFirstAssigned;
  e.high_water = kFirstAssigned;
  e.highest_touched = kEscape;
  e.search_mode = false;
  e.free_list[0] = kListEnd;
  e.list_from = kFirstAssigned;
  e.cleanup_due = true;
  e.finish_due = true;
  e.write = kOutputStart;
  e.base = 0;
  e.moved = 0;
  const UnshrinkResult result = DecodeShrunk<kFast>();
  MoveCompletedBytes(e.write);
  return result;
}

// Passes every byte not yet passed on to the window.
void FlushUnshrinkBuffer() {
  EntryState& e = g_entry;
  const uint64_t total = e.base + (e.write - kOutputStart);
  TheDecompressIo().EmitLimited(g_buffer + kOutputStart + (e.moved - e.base),
                                static_cast<uint32_t>(total - e.moved));
  e.moved = total;
}

}  // namespace

UnshrinkResult Unshrink(CompressedSource& source, OutputSink& sink,
                        const WorkBuffers& buffers, uint32_t compressed_size,
                        uint32_t uncompressed_size) {
  return RunUnshrink<true>(source, sink, buffers, compressed_size,
                           uncompressed_size);
}

void FinishUnshrink() {
  if (g_entry.cleanup_due) CleanUp();
  if (!g_entry.finish_due) return;
  g_entry.finish_due = false;
  FlushUnshrinkBuffer();
  TheDecompressIo().FlushWindow();
}

namespace internal {

UnshrinkResult UnshrinkStepByStep(CompressedSource& source, OutputSink& sink,
                                  const WorkBuffers& buffers,
                                  uint32_t compressed_size) {
  return RunUnshrink<false>(source, sink, buffers, compressed_size, UINT32_MAX);
}

bool CodeTableIsClear() {
  for (uint32_t c = kEscape; c < kCodeCount; ++c) {
    if (g_table.mark[c] != 0 || g_table.prefix[c] != 0 ||
        g_table.suffix[c] != 0) {
      return false;
    }
  }
  return true;
}

}  // namespace internal
}  // namespace decompress

/*
 * Decodes shrunk and imploded data by the plainest route, as a yardstick for faster decoders. Both
 * decoders draw on StagedInput, which limits each archive read to the work size and each staged
 * piece to 2,048 bytes. Unshrinking pulls variable-width codes through ShrunkReader and rebuilds
 * strings from prefix and suffix tables. Exploding first reads its tree descriptions, then gathers
 * all remaining bytes into a BitStream and decodes literals and matches from that. One StagedInput
 * serves one entry and one reading style, since the two styles treat its count differently.
 */
#include "reference_decoders.h"

#include <algorithm>

namespace decompress_test {
namespace {

// Archive reads of min(S, left) into the input buffer, handed on in pieces
// of at most 2,048 bytes.
class StagedInput {
 public:
  StagedInput(MemorySource& source, uint32_t size, uint32_t work_size)
      : source_(source), left_(size), input_(work_size) {}

  // The count now staged; 0 at the end.
  uint32_t Refill() {
    // The archive is read again only once the last read is fully handed on. With a work size of
    // 6144, one full read becomes three pieces of 2,048.
    if (unstaged_ == 0) {
      if (left_ == 0 || ended_) return 0;
      const uint32_t want =
          std::min<uint32_t>(left_, static_cast<uint32_t>(input_.size()));
      const uint32_t got = source_.Read(input_.data(), want);
      if (got == 0) {
        // An empty read is final even if left_ says more is due, so later calls return 0 without
        // touching the source.
        ended_ = true;
        return 0;
      }
      unstaged_ = got;
      unstaged_at_ = 0;
      left_ -= got;
    }
    const uint32_t n = std::min<uint32_t>(unstaged_, 2048);
    staging_.assign(input_.begin() + unstaged_at_,
                    input_.begin() + unstaged_at_ + n);
    unstaged_at_ += n;
    unstaged_ -= n;
    staged_at_ = 0;
    return n;
  }

  // The count is lowered before it is tested, so a refill of 2,048 leaves 2,047: one byte is
  // already spoken for. Returns -1 at the end.
  int NextByte() {
    if (--staged_count_ >= 0) return staging_[staged_at_++];
    staged_count_ = static_cast<int>(Refill()) - 1;
    if (staged_count_ < 0) {
      // Resetting to -1 keeps the count from sinking further, and each later call tries Refill
      // again and gets -1.
      staged_count_ = -1;
      return -1;
    }
    return staging_[staged_at_++];
  }

  // For the shrunk reader, which keeps its own count.
  int staged_count_ = 0;
  uint32_t staged_at_ = 0;
  std::vector<uint8_t> staging_;

 private:
  MemorySource& source_;
  uint32_t left_;
  Bytes input_;
  uint32_t unstaged_ = 0;
  uint32_t unstaged_at_ = 0;
  bool ended_ = false;
};

class ShrunkReader {
 public:
  // Between codes, b_ holds the last byte taken and u_ the number of its low bits already used; u_
  // of 0 means nothing of it is left. Codes are packed from the low bit up.
  explicit ShrunkReader(StagedInput& in) : in_(in) {}

  // false at the end of the data
  bool Read(uint32_t n, uint32_t* code) {
    uint32_t value;
    if (u_ == 0) {
      uint32_t b0, b1;
      if (!TakeTwo(&b0, &b1)) return false;
      value = b0 | b1 << 8;
      b_ = b1;
      // Two bytes give 16 bits, so a 9-bit code uses all of the first byte and 1 bit of the
      // second.
      u_ = n - 8;
    } else if (u_ < 17 - n) {
      uint32_t b1;
      if (!TakeOne(&b1)) return false;
      value = (b_ | b1 << 8) >> u_;
      b_ = b1;
      // The modulo turns a fully used byte into 0: with n = 9 and u_ = 7, the sum is 8 and the
      // next code starts on a fresh byte.
      u_ = (u_ + n - 8) % 8;
    } else {
      uint32_t b1, b2;
      if (!TakeTwo(&b1, &b2)) return false;
      value = (b_ | b1 << 8 | b2 << 16) >> u_;
      b_ = b2;
      // At n = 13 and u_ = 5, 24 bits are joined, 18 are used up, and 2 bits of the last byte are
      // spent.
      u_ = u_ + n - 16;
    }
    *code = value & ((1u << n) - 1);
    return true;
  }

 private:
  uint32_t Take() {
    --in_.staged_count_;
    return in_.staging_[in_.staged_at_++];
  }
  bool TakeOne(uint32_t* a) {
    if (in_.staged_count_ == 0) {
      in_.staged_count_ = static_cast<int>(in_.Refill());
      if (in_.staged_count_ == 0) return false;
    }
    *a = Take();
    return true;
  }
  bool TakeTwo(uint32_t* a, uint32_t* b) {
    if (in_.staged_count_ >= 2) {
      *a = Take();
      *b = Take();
      return true;
    }
    // The last staged byte must be taken before Refill, which overwrites the staging buffer.
    if (in_.staged_count_ == 1) {
      *a = Take();
      in_.staged_count_ = static_cast<int>(in_.Refill());
      if (in_.staged_count_ == 0) return false;
      *b = Take();
      return true;
    }
    in_.staged_count_ = static_cast<int>(in_.Refill());
    // A refill of a single byte can't hold a code, which needs at least 9 bits, so it counts as
    // the end.
    if (in_.staged_count_ < 2) return false;
    *a = Take();
    *b = Take();
    return true;
  }

  StagedInput& in_;
  uint32_t b_ = 0;
  uint32_t u_ = 0;
};

}  // namespace

// Running out of input at any point ends with result 0 and the bytes so far; result 1 means a bad
// control code or a full table.
ReferenceResult ReferenceUnshrink(MemorySource& source, uint32_t size,
                                  uint32_t work_size) {
  StagedInput in(source, size, work_size);
  ShrunkReader reader(in);
  std::vector<uint16_t> prefix(8192, 0);
  std::vector<uint8_t> suffix(8192, 0), mark(8192, 0);
  uint32_t free_position = 257, high_water = 257;
  bool search = false;
  ReferenceResult r;
  uint32_t n = 9;
  uint32_t c;
  if (!reader.Read(n, &c)) return r;
  r.bytes.push_back(static_cast<uint8_t>(c));
  uint32_t previous = c;
  uint8_t first = static_cast<uint8_t>(c);
  for (;;) {
    if (!reader.Read(n, &c)) return r;
    if (c == 256) {
      uint32_t k;
      if (!reader.Read(n, &k)) return r;
      // Codes grow from 9 to at most 13 bits, enough for 8,192 entries; a request to grow beyond
      // that is invalid.
      if (k == 1 && n < 13) {
        ++n;
      } else if (k == 2) {
        // Assignment restarts at 257 after a clear, so the highest position ever reached must be
        // remembered for later clears to cover the entries above.
        high_water = std::max(high_water, free_position);
        free_position = 257;
        for (uint32_t i = 257; i < high_water; ++i) mark[i] = 0;
        // Marks come back only for codes that some entry names as prefix. With 257 built on 65 and
        // 258 built on 257, 257 stays and 258 is freed. Freed entries keep their prefix, so they
        // still count here at the next clear.
        for (uint32_t i = 257; i < high_water; ++i) {
          if (prefix[i] > 255) mark[prefix[i]] = 1;
        }
        search = true;
      } else {
        r.result = 1;
        return r;
      }
      continue;
    }
    uint8_t x;
    if (c < 256) {
      r.bytes.push_back(static_cast<uint8_t>(c));
      first = x = static_cast<uint8_t>(c);
    } else {
      std::vector<uint8_t> stack;
      uint32_t d;
      bool walk = false, abandon = false;
      // The string of the code before, extended by its first byte: the
      // KwKwK case, and a code whose prefix names a free code.
      auto from_previous = [&] {
        // The stack is filled from the end of the string backwards, so the byte pushed first is
        // output last.
        stack.push_back(first);
        d = previous;
        if (d >= 256) (mark[d] ? walk : abandon) = true;
      };
      // Codes 65, 257 at the start show this: 257 is still unmarked, so the output is 65 followed
      // by its own first byte, and only then is 257 defined as that pair.
      if (!mark[c]) {
        from_previous();
      } else {
        stack.push_back(suffix[c]);
        d = prefix[c];
        if (d >= 256) {
          if (mark[d])
            walk = true;
          else
            from_previous();
        }
      }
      // An abandoned code outputs nothing, defines no entry and leaves previous as it was.
      if (abandon) continue;
      if (walk) {
        // Reused codes can make prefixes form a loop; the bound, the table's size, ends the walk.
        for (int round = 0; round < 8192; ++round) {
          stack.push_back(suffix[d]);
          d = prefix[d];
          if (d < 256) break;
        }
      }
      stack.push_back(static_cast<uint8_t>(d));
      r.bytes.insert(r.bytes.end(), stack.rbegin(), stack.rend());
      first = x = static_cast<uint8_t>(d);
    }
    uint32_t code = free_position;
    if (search) {
      while (code < 8192 && mark[code]) ++code;
    }
    // The bytes of the current code are already in the output when the full table is detected.
    if (code > 8191) {
      r.result = 1;
      return r;
    }
    prefix[code] = static_cast<uint16_t>(previous);
    suffix[code] = x;
    mark[code] = 1;
    free_position = code + 1;
    previous = c;
  }
}

namespace {

// Every described byte is consumed before expansion, so the input stands past the description even
// if the lengths fill up early. A byte of 0x25 means three symbols of 6 bits. The runs must end
// exactly at the last symbol.
bool ReadTreeLengths(StagedInput& in, std::vector<uint8_t>& lengths) {
  const uint32_t n = static_cast<uint32_t>(lengths.size());
  const int b = in.NextByte();
  if (b < 0 || static_cast<uint32_t>(b) >= n) return false;
  std::vector<int> bytes;
  for (int i = 0; i <= b; ++i) {
    bytes.push_back(in.NextByte());
    if (bytes.back() < 0) return false;
  }
  uint32_t at = 0;
  for (int byte : bytes) {
    const uint32_t repeat = (byte >> 4) + 1, length = (byte & 15) + 1;
    if (at + repeat > n) return false;
    for (uint32_t k = 0; k < repeat; ++k) lengths[at++] = uint8_t(length);
    if (at == n) return true;
  }
  return false;
}

// The codes as the format assigns them, first bit sent in bit 0.
std::vector<uint32_t> Codes(const std::vector<uint8_t>& lengths) {
  std::vector<size_t> order(lengths.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return lengths[a] < lengths[b]; });
  std::vector<uint32_t> codes(lengths.size());
  uint32_t code = 0, increment = 0, previous = 0;
  // Codes are handed out from the longest length to the shortest, and from the highest symbol down
  // within a length, left-aligned in 16 bits. Lengths 1, 2, 2 give symbol 2 the bits 00, symbol 1
  // the bits 01 and symbol 0 the bit 1.
  for (size_t p = order.size(); p-- > 0;) {
    code = (code + increment) & 0xFFFF;
    // The step changes after the addition, so the first code of a shorter length is still reached
    // with the longer length's step.
    if (lengths[order[p]] != previous) {
      previous = lengths[order[p]];
      increment = 1u << (16 - previous);
    }
    uint32_t reversed = 0;
    for (int bit = 0; bit < 16; ++bit) {
      if (code >> bit & 1) reversed |= 1u << (15 - bit);
    }
    codes[order[p]] = reversed & ((1u << previous) - 1);
  }
  return codes;
}

class BitStream {
 public:
  explicit BitStream(Bytes bytes) : bytes_(std::move(bytes)) {}
  uint32_t Get(uint32_t width) {
    const uint32_t v = Peek(width);
    position_ += width;
    return v;
  }
  uint32_t Peek16() const { return Peek(16); }
  // Reading past the end yields zeros that may decode to something, so the caller must check this
  // before it outputs a symbol.
  bool Overran() const { return position_ > bytes_.size() * 8; }

 private:
  // Bits past the data read as zeros.
  uint32_t Peek(uint32_t width) const {
    uint32_t v = 0;
    for (uint32_t i = 0; i < width; ++i) {
      const size_t bit = position_ + i;
      if (bit / 8 < bytes_.size() && (bytes_[bit / 8] >> (bit % 8) & 1)) {
        v |= 1u << i;
      }
    }
    return v;
  }

  Bytes bytes_;
  size_t position_ = 0;
};

// The lowest symbol whose code begins the next bits; -1 if none.
int Decode(BitStream& in, const std::vector<uint8_t>& lengths,
           const std::vector<uint32_t>& codes) {
  const uint32_t next = in.Peek16();
  for (size_t s = 0; s < lengths.size(); ++s) {
    if ((next & ((1u << lengths[s]) - 1)) == codes[s]) {
      in.Get(lengths[s]);
      return static_cast<int>(s);
    }
  }
  return -1;
}

}  // namespace

ReferenceResult ReferenceExplode(MemorySource& source, uint32_t size,
                                 uint16_t flags, uint32_t uncompressed,
                                 uint32_t work_size) {
  StagedInput in(source, size, work_size);
  ReferenceResult r;
  const bool literal_tree = flags & 4;
  const bool large = flags & 2;
  std::vector<uint8_t> literal_lengths(256), length_lengths(64),
      distance_lengths(64);
  // The literal tree, when present, comes first, then lengths, then distances. Result 1 marks a
  // bad literal tree, 2 either of the others.
  if (literal_tree && !ReadTreeLengths(in, literal_lengths)) {
    r.result = 1;
    return r;
  }
  if (!ReadTreeLengths(in, length_lengths) ||
      !ReadTreeLengths(in, distance_lengths)) {
    r.result = 2;
    return r;
  }
  const auto literal_codes = Codes(literal_lengths);
  const auto length_codes = Codes(length_lengths);
  const auto distance_codes = Codes(distance_lengths);
  Bytes rest;
  for (int b; (b = in.NextByte()) >= 0;) rest.push_back(uint8_t(b));
  BitStream bits(rest);
  const uint32_t history = large ? 8192 : 4096;
  const uint32_t low_bits = large ? 7 : 6;
  const uint32_t min_match = literal_tree ? 3 : 2;
  // Zeros in front of the output make a distance past its start an ordinary read. The greatest
  // distance, 63 << 7 | 127 plus 1, is 8192, exactly the large history, so the index can't go
  // below zero.
  Bytes out(history, 0);
  for (;;) {
    if (bits.Get(1)) {
      int literal;
      if (literal_tree) {
        literal = Decode(bits, literal_lengths, literal_codes);
        if (literal < 0) break;
      } else {
        literal = static_cast<int>(bits.Get(8));
      }
      if (bits.Overran()) break;
      out.push_back(static_cast<uint8_t>(literal));
      continue;
    }
    const uint32_t low = bits.Get(low_bits);
    const int symbol = Decode(bits, distance_lengths, distance_codes);
    if (symbol < 0) break;
    const uint32_t distance = (uint32_t(symbol) << low_bits | low) + 1;
    const int length_symbol = Decode(bits, length_lengths, length_codes);
    if (length_symbol < 0) break;
    uint32_t length = uint32_t(length_symbol) + min_match;
    // Symbol 63 is followed by 8 more bits, so the longest match is 3 + 63 + 255 = 321 with a
    // literal tree and 320 without.
    if (length_symbol == 63) length += bits.Get(8);
    if (bits.Overran()) break;
    for (uint32_t i = 0; i < length; ++i) {
      if (out.size() - distance < history) ++r.history_reads;
      // The output grows with each byte, so the source moves along and a match longer than its
      // distance repeats its own bytes.
      out.push_back(out[out.size() - distance]);
    }
  }
  const size_t produced = out.size() - history;
  // The history is dropped and any surplus past the stated size cut off; data that ends early
  // gives fewer bytes, still with result 0.
  r.bytes.assign(
      out.begin() + history,
      out.begin() + history + std::min<size_t>(produced, uncompressed));
  return r;
}

ReferenceResult ReferenceUnshrink(const Bytes& data) {
  MemorySource source(data);
  return ReferenceUnshrink(source, static_cast<uint32_t>(data.size()));
}

ReferenceResult ReferenceExplode(const Bytes& data, uint16_t flags,
                                 uint32_t uncompressed) {
  MemorySource source(data);
  return ReferenceExplode(source, static_cast<uint32_t>(data.size()), flags,
                          uncompressed);
}

}  // namespace decompress_test

/*
 * Decodes shrunk data (LZW with partial clearing) and imploded data (a sliding window with
 * Shannon-Fano trees) into a byte vector. Both decoders draw from Bits, which hands out bits from
 * the lowest of each byte up. Unshrink rebuilds the encoder's string table while it reads codes.
 * Explode first loads its trees with ReadTree, then starts Bits on the byte after them and looks
 * symbols up with Decode.
 */
#include "reference_decoders.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <utility>

namespace pack_test {
namespace {

// Keeps a reference to the input, so the vector must outlive the reader.
class Bits {
 public:
  explicit Bits(const std::vector<uint8_t>& in, size_t start = 0) : in_(in), byte_(start) {}
  // False when the data ends first.
  bool Get(int count, uint32_t* value) {
    *value = 0;
    // The first bit read becomes bit 0 of the value: 9 bits from the bytes 41 00 (hex) give 0x41.
    for (int i = 0; i < count; ++i) {
      if (byte_ >= in_.size()) return false;
      *value |= static_cast<uint32_t>((in_[byte_] >> bit_) & 1) << i;
      if (++bit_ == 8) {
        bit_ = 0;
        ++byte_;
      }
    }
    return true;
  }

 private:
  const std::vector<uint8_t>& in_;
  size_t byte_;
  int bit_ = 0;
};

}  // namespace

bool Unshrink(const std::vector<uint8_t>& in, std::vector<uint8_t>* out) {
  std::vector<uint16_t> prefix(8192, 0);
  std::vector<uint8_t> suffix(8192, 0), used(8192, 0);
  // Code 256 is the control code, so table entries start at 257.
  int width = 9, free_position = 257, high_water = 257;
  bool search = false;
  Bits bits(in);
  uint32_t code;
  if (!bits.Get(width, &code)) return true;
  uint8_t first = static_cast<uint8_t>(code);
  out->push_back(first);
  uint32_t previous = code;
  for (;;) {
    // There is no end mark: running out of bits for a whole code is the normal end.
    if (!bits.Get(width, &code)) return true;
    if (code == 256) {
      uint32_t sub;
      if (!bits.Get(width, &sub)) return true;
      if (sub == 1) {
        // Widths stop at 13 bits because the table has 8192 entries.
        if (++width > 13) return false;
      } else if (sub == 2) {
        high_water = std::max(high_water, free_position);
        free_position = 257;
        // Partial clear: an entry survives only if some entry's prefix names it. With 257 = A+B
        // and 258 = 257+C, 257 stays and 258 is free again.
        for (int c = 257; c < high_water; ++c) used[c] = 0;
        for (int c = 257; c < high_water; ++c) used[prefix[c]] = 1;
        search = true;
      } else {
        return false;
      }
      // `previous` is left alone, so the next entry still joins the data codes on both sides of
      // the control code.
      continue;
    }
    uint8_t extension;
    if (code < 256) {
      out->push_back(static_cast<uint8_t>(code));
      first = static_cast<uint8_t>(code);
      extension = first;
    } else {
      std::vector<uint8_t> stack;
      uint32_t d;
      bool skip = false;
      auto walk = [&](uint32_t from) {
        d = from;
        // The round limit ends the walk even if prefixes form a loop, as when a freed code is
        // reused with itself as prefix.
        for (int round = 0; round < 8192 && d >= 256; ++round) {
          stack.push_back(suffix[d]);
          d = prefix[d];
        }
      };
      // A code not yet in the table means the previous string plus its own first byte: 65 then 257
      // gives A, then AA.
      if (!used[code]) {
        stack.push_back(first);
        d = previous;
        if (d >= 256) {
          if (!used[d]) skip = true;
          else walk(d);
        }
      } else {
        stack.push_back(suffix[code]);
        d = prefix[code];
        if (d >= 256) {
          if (!used[d]) {
            stack.push_back(first);
            d = previous;
            if (d >= 256) {
              if (!used[d]) skip = true;
              else walk(d);
            }
          } else {
            walk(d);
          }
        }
      }
      if (skip) continue;
      uint8_t head = static_cast<uint8_t>(d);
      out->push_back(head);
      // The walk went from the last byte to the first, so the stack is emptied backwards.
      for (size_t i = stack.size(); i-- > 0;) out->push_back(stack[i]);
      first = head;
      extension = head;
    }
    int n = free_position;
    if (search) {
      while (n < 8192 && used[n]) ++n;
    }
    if (n > 8191) return false;
    // The new entry is the previous string plus the first byte of the current one.
    prefix[n] = static_cast<uint16_t>(previous);
    suffix[n] = extension;
    used[n] = 1;
    free_position = n + 1;
    previous = code;
  }
}

namespace {

struct Tree {
  // The length belongs to the key, since 0 read as two bits and as three are different codes.
  std::map<std::pair<int, uint32_t>, int> symbols;  // (length, code as read) -> symbol
};

bool ReadTree(const std::vector<uint8_t>& in, size_t* at, int count, Tree* tree) {
  if (*at >= in.size()) return false;
  int bytes = in[(*at)++] + 1;
  std::vector<int> lengths;
  for (int i = 0; i < bytes; ++i) {
    if (*at >= in.size()) return false;
    // The high half is the repeat count less one, the low half the length less one: 0x12 gives two
    // symbols of length 3.
    uint8_t b = in[(*at)++];
    for (int r = 0; r <= (b >> 4); ++r) lengths.push_back((b & 15) + 1);
  }
  if (static_cast<int>(lengths.size()) != count) return false;
  std::vector<int> order(count);
  std::iota(order.begin(), order.end(), 0);
  // Must be stable: symbols of equal length keep their order, which decides their codes.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return lengths[a] < lengths[b]; });
  uint32_t code = 0, increment = 0;
  int last = 0;
  // Codes go out from the longest length to the shortest, left-aligned in 16 bits. Lengths 1, 2, 2
  // give symbol 2 the code 00, symbol 1 the code 01 and symbol 0 the code 1.
  for (int p = count - 1; p >= 0; --p) {
    code = (code + increment) & 0xFFFF;
    int length = lengths[order[p]];
    if (length != last) {
      last = length;
      increment = 1u << (16 - length);
    }
    // The code is sent from its top bit down: as read least significant
    // first, that is the code reversed within its length.
    uint32_t as_read = 0;
    for (int i = 0; i < length; ++i) {
      if (code & (1u << (15 - i))) as_read |= 1u << i;
    }
    tree->symbols[{length, as_read}] = order[p];
  }
  return true;
}

bool Decode(Bits& bits, const Tree& tree, int* symbol) {
  uint32_t value = 0;
  for (int length = 1; length <= 16; ++length) {
    uint32_t bit;
    if (!bits.Get(1, &bit)) return false;
    value |= bit << (length - 1);
    auto found = tree.symbols.find({length, value});
    if (found != tree.symbols.end()) {
      *symbol = found->second;
      return true;
    }
  }
  return false;
}

}  // namespace

// `out` should start empty, as its size serves both as progress and as the history position.
bool Explode(const std::vector<uint8_t>& in, uint16_t flags, size_t size, std::vector<uint8_t>* out,
             size_t* history_reads) {
  bool literal_tree = flags & 4;
  int low_bits = (flags & 2) ? 7 : 6;
  int min_match = literal_tree ? 3 : 2;
  size_t at = 0;
  Tree literals, lengths, distances;
  if (literal_tree && !ReadTree(in, &at, 256, &literals)) return false;
  if (!ReadTree(in, &at, 64, &lengths) || !ReadTree(in, &at, 64, &distances)) return false;
  Bits bits(in, at);
  while (out->size() < size) {
    uint32_t flag;
    if (!bits.Get(1, &flag)) return false;
    if (flag) {
      int byte;
      if (literal_tree) {
        if (!Decode(bits, literals, &byte)) return false;
      } else {
        uint32_t raw;
        if (!bits.Get(8, &raw)) return false;
        byte = static_cast<int>(raw);
      }
      out->push_back(static_cast<uint8_t>(byte));
      continue;
    }
    uint32_t low, extra = 0;
    int distance_symbol, length_symbol;
    // The order of these reads is the order in the stream; || keeps it from left to right.
    if (!bits.Get(low_bits, &low) || !Decode(bits, distances, &distance_symbol) ||
        !Decode(bits, lengths, &length_symbol)) {
      return false;
    }
    if (length_symbol == 63 && !bits.Get(8, &extra)) return false;
    // With 6 low bits, symbol 2 and low 5 give 128 + 5 + 1 = 134; the 1 makes the last byte
    // distance 1.
    size_t distance = (static_cast<size_t>(distance_symbol) << low_bits) + low + 1;
    size_t length = static_cast<size_t>(length_symbol + min_match) + extra;
    // Copied byte by byte because a match may overlap its own output: distance 1 repeats the last
    // byte.
    for (size_t i = 0; i < length; ++i) {
      // Before the first byte the history holds zeros.
      if (out->size() < distance && history_reads) ++*history_reads;
      out->push_back(out->size() >= distance ? (*out)[out->size() - distance] : 0);
    }
  }
  // The last match may run past `size`.
  out->resize(size);
  return true;
}

}  // namespace pack_test

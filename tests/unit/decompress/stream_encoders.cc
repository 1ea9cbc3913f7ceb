/*
 * Builds shrunk and imploded streams from plain content, for decoders to be tested on. Shrink
 * mirrors the decoder's table step by step and emits the longest string that table knows, raising
 * the code width and clearing the table as it goes. Implode first turns the content into literals
 * and matches, counts their symbols, derives code lengths and codes from the counts, and then
 * writes the tree descriptions followed by the coded tokens. Both pack their output through
 * FastBitWriter, lowest bit first.
 */
#include "stream_encoders.h"

#include <algorithm>
#include <memory>
#include <queue>
#include <unordered_map>

namespace decompress_test {
namespace {

class FastBitWriter {
 public:
  void Put(uint32_t value, uint32_t width) {
    // Fewer than 8 bits wait here between calls, so the 64-bit buffer has ample room. The mask
    // drops bits above the width, which callers may leave set.
    buffer_ |= uint64_t{value & ((1u << width) - 1)} << count_;
    count_ += width;
    while (count_ >= 8) {
      out_.push_back(static_cast<uint8_t>(buffer_));
      buffer_ >>= 8;
      count_ -= 8;
    }
  }
  std::vector<uint8_t> Finish() {
    // The unused high bits of the last byte are zeros.
    if (count_ > 0) out_.push_back(static_cast<uint8_t>(buffer_));
    return std::move(out_);
  }

 private:
  std::vector<uint8_t> out_;
  uint64_t buffer_ = 0;
  uint32_t count_ = 0;
};

// The decoder's code table, mirrored so that every code the encoder uses
// means to the decoder what it means here.
struct ShrinkTable {
  uint16_t prefix[8192] = {};
  uint8_t mark[8192] = {};
  uint32_t free_position = 257;
  uint32_t high_water = 257;
  bool search = false;
  std::unordered_map<uint32_t, uint32_t> child;  // prefix << 8 | byte -> code
  // The key each code was stored under, so that freeing or reusing a code can also remove it from
  // child; UINT32_MAX means none.
  std::vector<uint32_t> key_of = std::vector<uint32_t>(8192, UINT32_MAX);

  // Returns 8192 when no position is left, which Assign must not be given: Shrink orders a clear
  // while two positions remain.
  uint32_t Next() const {
    uint32_t n = free_position;
    if (search) {
      while (n < 8192 && mark[n]) ++n;
    }
    return n;
  }
  void Assign(uint32_t prefix_code, uint8_t byte) {
    const uint32_t n = Next();
    // A reused position may still be reachable under its old string, and a match through that
    // would mean something else to the decoder.
    if (key_of[n] != UINT32_MAX) child.erase(key_of[n]);
    prefix[n] = static_cast<uint16_t>(prefix_code);
    mark[n] = 1;
    key_of[n] = prefix_code << 8 | byte;
    child[key_of[n]] = n;
    free_position = n + 1;
  }
  void PartialClear() {
    high_water = std::max(high_water, free_position);
    free_position = 257;
    for (uint32_t c = 257; c < high_water; ++c) mark[c] = 0;
    // Prefixes of entries freed by earlier clears are still in the array and protect their codes
    // too, just as in the decoder.
    for (uint32_t c = 257; c < high_water; ++c) {
      if (prefix[c] >= 256) mark[prefix[c]] = 1;
    }
    // Strings of freed codes leave the lookup, so no later match can use a code the decoder no
    // longer knows.
    for (uint32_t c = 257; c < 8192; ++c) {
      if (!mark[c] && key_of[c] != UINT32_MAX) {
        child.erase(key_of[c]);
        key_of[c] = UINT32_MAX;
      }
    }
    search = true;
  }
};

}  // namespace

std::vector<uint8_t> Shrink(const std::vector<uint8_t>& content,
                            const ShrinkOptions& options) {
  FastBitWriter out;
  if (content.empty()) return out.Finish();
  auto table = std::make_unique<ShrinkTable>();
  uint32_t width = 9;
  auto emit = [&](uint32_t code) {
    // The request to widen is itself written at the old width. Code 600 at width 9 is sent as 256
    // and 1 in 9 bits each, then 600 in 10 bits.
    while (code >= (1u << width)) {
      out.Put(256, width);
      out.Put(1, width);
      ++width;
    }
    out.Put(code, width);
  };
  size_t at = 0;
  bool have_previous = false;
  bool clear_pending = false;
  uint32_t previous = 0;
  uint32_t since_clear = 0;
  while (at < content.size()) {
    if (have_previous) {
      // The clear goes out before the next entry is assigned, because the decoder meets it before
      // the code that triggers that assignment.
      if (clear_pending) {
        out.Put(256, width);
        out.Put(2, width);
        table->PartialClear();
        since_clear = 0;
        clear_pending = false;
      }
      // The decoder assigns the previous code's entry when this code
      // arrives, so the entry exists for the match below, which may be the
      // entry itself (a code defined by its own use).
      table->Assign(previous, content[at]);
    }
    // A partial clear may free the code before it; the code before one is
    // therefore a byte, whose entry no clear frees.
    const bool clear_due =
        have_previous &&
        (table->Next() >= 8192 - 2 ||
         (options.clear_every != 0 && since_clear >= options.clear_every &&
          (!options.clear_only_when_full ||
           table->Next() >= table->high_water)));
    uint32_t code = content[at];
    size_t length = 1;
    // Three equal bytes show the self-defining case: the first goes out alone, then the pair is
    // assigned to 257 and at once matched, so 257 is sent. When a clear is due the loop is skipped
    // and a lone byte is sent.
    while (!clear_due && at + length < content.size()) {
      auto it = table->child.find(code << 8 | content[at + length]);
      if (it == table->child.end()) break;
      code = it->second;
      ++length;
    }
    emit(code);
    have_previous = true;
    previous = code;
    at += length;
    ++since_clear;
    // The clear waits for the next round, after the lone byte just emitted; at the end of the
    // content it is never sent.
    clear_pending = clear_due;
  }
  return out.Finish();
}

std::vector<uint8_t> CodeLengths(const std::vector<uint32_t>& counts) {
  const size_t n = counts.size();
  std::vector<uint64_t> weight(counts.begin(), counts.end());
  // Unused symbols get weight 1 instead of 0, so each symbol has a place in the tree and a length
  // of at least 1, which the tree description requires.
  for (auto& w : weight) w = w * 2 + 1;
  for (;;) {
    // Huffman over the weights; the depth of each leaf is its length.
    using Node = std::pair<uint64_t, int>;
    std::priority_queue<Node, std::vector<Node>, std::greater<Node>> heap;
    // n leaves and n - 1 joined nodes fit in 2 * n places; the root keeps -1, which ends the climb
    // below.
    std::vector<int> parent(2 * n, -1);
    for (size_t i = 0; i < n; ++i) heap.push({weight[i], static_cast<int>(i)});
    int next = static_cast<int>(n);
    while (heap.size() > 1) {
      Node a = heap.top();
      heap.pop();
      Node b = heap.top();
      heap.pop();
      parent[a.second] = next;
      parent[b.second] = next;
      heap.push({a.first + b.first, next++});
    }
    std::vector<uint8_t> lengths(n);
    bool fits = true;
    for (size_t i = 0; i < n; ++i) {
      int depth = 0;
      for (int at = static_cast<int>(i); parent[at] != -1; at = parent[at]) {
        ++depth;
      }
      if (depth > 16) fits = false;
      // A lone symbol is its own root at depth 0 but still needs one bit.
      lengths[i] = static_cast<uint8_t>(std::max(depth, 1));
    }
    if (fits) return lengths;
    // Halving evens out the weights until no code exceeds 16 bits, and the low bit keeps them
    // above zero: 9 becomes 5, and 1 stays 1.
    for (auto& w : weight) w = (w >> 1) | 1;
  }
}

// Lengths 2, 1, 2 give left-aligned codes 0x4000, 0x8000 and 0, returned bit-reversed as 2, 1 and
// 0, since the writer sends the low bit first.
std::vector<uint16_t> CanonicalCodes(const std::vector<uint8_t>& lengths) {
  const size_t n = lengths.size();
  std::vector<size_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return lengths[a] < lengths[b]; });
  std::vector<uint16_t> codes(n);
  uint32_t code = 0, increment = 0, previous = 0;
  for (size_t p = n; p-- > 0;) {
    const size_t s = order[p];
    code = (code + increment) & 0xFFFF;
    if (lengths[s] != previous) {
      previous = lengths[s];
      increment = 1u << (16 - previous);
    }
    uint16_t reversed = 0;
    for (int bit = 0; bit < 16; ++bit) {
      if (code & (1u << bit)) reversed |= uint16_t(1u << (15 - bit));
    }
    codes[s] = reversed;
  }
  return codes;
}

std::vector<uint8_t> DescribeTree(const std::vector<uint8_t>& lengths) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < lengths.size();) {
    size_t run = 1;
    // The high four bits hold the run less one, so a run stops at 16. Twenty symbols of length 5
    // become 0xF4 and 0x34.
    while (run < 16 && i + run < lengths.size() &&
           lengths[i + run] == lengths[i]) {
      ++run;
    }
    bytes.push_back(static_cast<uint8_t>((run - 1) << 4 | (lengths[i] - 1)));
    i += run;
  }
  // The leading byte is the number of description bytes less one, so the lengths must not be
  // empty.
  bytes.insert(bytes.begin(), static_cast<uint8_t>(bytes.size() - 1));
  return bytes;
}

std::vector<uint8_t> Implode(const std::vector<uint8_t>& content,
                             const ImplodeOptions& options) {
  const uint32_t dictionary = options.large_dictionary ? 8192 : 4096;
  const uint32_t low_bits = options.large_dictionary ? 7 : 6;
  const uint32_t min_match = options.literal_tree ? 3 : 2;
  const uint32_t max_match = min_match + 63 + 255;
  struct Token {
    uint32_t length;  // 0: a literal
    uint32_t value;   // the literal, or the distance
  };
  std::vector<Token> tokens;
  // Greedy matching over hash chains of three bytes, searching the content
  // with the zero history in front of it.
  const size_t front = options.use_zero_history ? dictionary : 0;
  // Positions in text, not in content, are used throughout, so distances reach into the zeros with
  // no special case.
  std::vector<uint8_t> text(front, 0);
  text.insert(text.end(), content.begin(), content.end());
  std::vector<int64_t> head(1 << 16, -1), chain(text.size(), -1);
  auto hash = [&](size_t i) {
    return ((text[i] << 10) ^ (text[i + 1] << 5) ^ text[i + 2]) & 0xFFFF;
  };
  auto insert = [&](size_t i) {
    // The last two positions have no three bytes to hash and are left out.
    if (i + 2 < text.size()) {
      const uint32_t h = hash(i);
      chain[i] = head[h];
      head[h] = static_cast<int64_t>(i);
    }
  };
  for (size_t i = 0; i < front; ++i) insert(i);
  for (size_t i = front; i < text.size();) {
    uint32_t best = 0, best_distance = 0;
    if (i + 2 < text.size()) {
      int rounds = 64;
      // Chains run from the newest position to the oldest, so distances only grow and the first
      // one too far ends the search. At most 64 candidates are tried.
      for (int64_t j = head[hash(i)]; j >= 0 && rounds-- > 0; j = chain[j]) {
        const size_t distance = i - static_cast<size_t>(j);
        if (distance > dictionary) break;
        uint32_t length = 0;
        // Comparing the bytes weeds out hash collisions. The source may run on past i, so a run of
        // one byte matches at distance 1.
        while (length < max_match && i + length < text.size() &&
               text[j + length] == text[i + length]) {
          ++length;
        }
        if (length > best) {
          best = length;
          best_distance = static_cast<uint32_t>(distance);
        }
      }
    }
    // Matches of two bytes are passed over even where the format allows them, as the three-byte
    // hash isn't made to find them.
    if (best >= min_match && best >= 3) {
      tokens.push_back({best, best_distance});
      // Positions inside the match are entered too, so later matches can start there.
      for (uint32_t k = 0; k < best; ++k) insert(i + k);
      i += best;
    } else {
      tokens.push_back({0, text[i]});
      insert(i);
      ++i;
    }
  }
  std::vector<uint32_t> literal_counts(256), length_counts(64),
      distance_counts(64);
  for (const Token& t : tokens) {
    if (t.length == 0) {
      ++literal_counts[t.value];
    } else {
      // All lengths from min_match + 63 up share symbol 63. With a literal tree, length 100
      // becomes symbol 63 and an extra byte of 34.
      ++length_counts[std::min<uint32_t>(t.length - min_match, 63)];
      // With 6 low bits, distance 1000 is stored as 999: symbol 15 and low bits 39.
      ++distance_counts[(t.value - 1) >> low_bits];
    }
  }
  const auto literal_lengths = CodeLengths(literal_counts);
  const auto length_lengths = CodeLengths(length_counts);
  const auto distance_lengths = CodeLengths(distance_counts);
  const auto literal_codes = CanonicalCodes(literal_lengths);
  const auto length_codes = CanonicalCodes(length_lengths);
  const auto distance_codes = CanonicalCodes(distance_lengths);

  std::vector<uint8_t> head_bytes;
  if (options.literal_tree) head_bytes = DescribeTree(literal_lengths);
  for (const auto* lengths : {&length_lengths, &distance_lengths}) {
    const auto d = DescribeTree(*lengths);
    head_bytes.insert(head_bytes.end(), d.begin(), d.end());
  }
  FastBitWriter out;
  // The descriptions are whole bytes, so the coded tokens start on a byte boundary.
  for (uint8_t b : head_bytes) out.Put(b, 8);
  for (const Token& t : tokens) {
    if (t.length == 0) {
      out.Put(1, 1);
      if (options.literal_tree) {
        out.Put(literal_codes[t.value], literal_lengths[t.value]);
      } else {
        out.Put(t.value, 8);
      }
      continue;
    }
    const uint32_t d = t.value - 1;
    out.Put(0, 1);
    out.Put(d & ((1u << low_bits) - 1), low_bits);
    out.Put(distance_codes[d >> low_bits], distance_lengths[d >> low_bits]);
    const uint32_t symbol = std::min<uint32_t>(t.length - min_match, 63);
    out.Put(length_codes[symbol], length_lengths[symbol]);
    // The extra byte follows symbol 63 even when it is 0, because the decoder reads it regardless.
    if (symbol == 63) out.Put(t.length - min_match - 63, 8);
  }
  return out.Finish();
}

}  // namespace decompress_test

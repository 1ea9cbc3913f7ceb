// The match finder the implode parsers share: a streaming window over the
// input with hash chains over three bytes and a table of the latest place of
// every two-byte pair. For each position it reports the longest match within
// 4 KB and within 8 KB and the nearest two-byte match, so that all four
// implode variants can be parsed from one search.
//
// The decoder's history starts as 8 KB of zero bytes, so the window starts
// the same way: positions before the data are zeros and may be matched.
#ifndef VORDEX_PACK_MATCH_FINDER_H_
#define VORDEX_PACK_MATCH_FINDER_H_

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace pack {

inline constexpr int kLargeDictionary = 8192;
inline constexpr int kSmallDictionary = 4096;
// The longest match any variant can send: 3 + 63 + 255.
inline constexpr int kLongestMatch = 321;

struct MatchInfo {
  uint16_t length_small;  // longest match with a distance up to 4096, or 0
  uint16_t distance_small;
  uint16_t length_large;  // longest match with a distance up to 8192, or 0
  uint16_t distance_large;
  uint16_t distance_pair;  // nearest earlier copy of the next two bytes, or 0
};

struct MatchEffort {
  int chain_limit = 24;  // candidates looked at per position
  int nice_length = 64;  // a match this long ends the search
};

class MatchFinder {
 public:
  explicit MatchFinder(const MatchEffort& effort);
  MatchFinder(const MatchFinder&) = delete;
  MatchFinder& operator=(const MatchFinder&) = delete;

  // Appends as much of `data` as the window has room for; returns the count.
  size_t Append(const uint8_t* data, size_t size);
  // Positions whose matches can be found now: all of them at the end of the
  // input, otherwise those with a full longest match of lookahead behind them.
  size_t ReadyCount(bool at_end) const;
  // Finds the matches of the next `count` positions (at most ReadyCount) and
  // moves past them. `bytes` receives a pointer to those positions' bytes,
  // valid until the next Append.
  void FindNext(size_t count, MatchInfo* out, const uint8_t** bytes);

  static constexpr size_t kBlockSize = 1 << 17;

 private:
  size_t Index(int64_t position) const { return static_cast<size_t>(position - base_); }
  void InsertUpTo(int64_t end);
  void Slide();
  MatchInfo Search(int64_t position, const MatchInfo& before);

  MatchEffort effort_;
  std::vector<uint8_t> window_;  // window_[i] holds the byte at base_ + i
  int64_t base_;
  int64_t end_ = 0;       // one past the last byte appended
  int64_t next_ = 0;      // the next position to search
  int64_t inserted_;      // the next position to enter into the tables
  std::vector<int64_t> head_;       // hash of three bytes -> latest position
  std::vector<int64_t> pair_head_;  // two bytes -> latest position
  std::vector<uint16_t> chain_;     // position mod 16384 -> distance to the previous one, 0 at the end
  MatchInfo last_{};
};

}  // namespace pack

#endif  // VORDEX_PACK_MATCH_FINDER_H_

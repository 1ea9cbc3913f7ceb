// The match finder the implode parsers share: a streaming window over the
// input, hash chains over four bytes, and the latest place of every
// three-byte hash and of every two-byte pair. For each position it reports
// the matches it finds (each longer and further back than the one before,
// up to 8 KB back) and the nearest two-byte match, so that all four implode
// variants can be parsed from one search.
//
// The decoder's history starts as 8 KB of zero bytes, so the window starts
// the same way: positions before the data are zeros and may be matched.
//
// One finder serves every entry of a run: Reset starts an entry without
// clearing the tables, whose old positions lie too far back to be taken.
#ifndef VORDEX_COMPRESS_MATCH_FINDER_H_
#define VORDEX_COMPRESS_MATCH_FINDER_H_

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace compress {

inline constexpr int kLargeDictionary = 8192;
inline constexpr int kSmallDictionary = 4096;
// The longest match any variant can send: 3 + 63 + 255.
inline constexpr int kLongestMatch = 321;

// The matches found at one position: each candidate is longer than the one
// before it and lies further back, so for any length the first candidate that
// reaches it has the shortest distance known for it. The last may be as long
// as the one before it: the same length from further back, which can cost
// less to send (the row above a run, where rows are what most matches copy).
inline constexpr int kMatchCandidates = 8;

struct MatchInfo {
  uint16_t length[kMatchCandidates];  // 0 ends the list
  uint16_t distance[kMatchCandidates];
  uint16_t distance_pair;  // nearest earlier copy of the next two bytes, or 0
};

// The matches of a block of positions, packed: the candidates of position i
// are match[first[i]] to match[first[i + 1] - 1], each length << 16 |
// distance, in the order MatchInfo keeps them.
struct MatchList {
  std::vector<uint32_t> first;
  std::vector<uint32_t> match;
  std::vector<uint16_t> distance_pair;
};

struct MatchEffort {
  int chain_limit = 24;  // candidates looked at per position
  int nice_length = 64;  // a match this long ends the search
};

class MatchFinder {
 public:
  MatchFinder();
  MatchFinder(const MatchFinder&) = delete;
  MatchFinder& operator=(const MatchFinder&) = delete;

  // Starts a new entry with the given effort.
  void Reset(const MatchEffort& effort);

  // Appends as much of `data` as the window has room for; returns the count.
  size_t Append(const uint8_t* data, size_t size);
  // Positions whose matches can be found now: all of them at the end of the
  // input, otherwise those with a full longest match of lookahead behind them.
  size_t ReadyCount(bool at_end) const;
  // Finds the matches of the next `count` positions (at most ReadyCount) and
  // moves past them. `bytes` receives a pointer to those positions' bytes,
  // valid until the next Append.
  void FindNext(size_t count, MatchList* out, const uint8_t** bytes);

  // For a parser that searches only where it needs to: the matches at
  // `position` (at or after the next position, and ready), with every
  // position before it entered into the tables first.
  // Only matches longer than `shortest` are reported, which spares the
  // search looking at places that cannot be.
  MatchInfo SearchAt(int64_t position, int shortest = 2);
  // Moves the next position on without searching the positions passed.
  void MoveTo(int64_t position) { next_ = position; }
  const uint8_t* BytesAt(int64_t position) const {
    return &window_[Index(position)];
  }
  // Whether two-byte matches are looked for (from Reset on, they are). A
  // parser left with only variants that cannot send them turns them off,
  // which spares a table that is written at every position.
  void set_pairs(bool on) { pairs_ = on; }
  int64_t next_position() const { return next_; }
  int64_t end_position() const { return end_; }

  static constexpr size_t kBlockSize = 1 << 17;

 private:
  size_t Index(int64_t position) const {
    return static_cast<size_t>(position - base_);
  }
  uint32_t StampOf(int64_t position) const {
    return static_cast<uint32_t>(position + stamp_offset_);
  }
  void InsertUpTo(int64_t end);
  void Slide();
  void Renormalise();
  // The longest match at the position before, and the longest within the
  // small dictionary (0 when unknown), for the shortcut inside long matches.
  struct Previous {
    int longest = 0;
    int distance = 0;
    int near_longest = 0;
    int near_distance = 0;
  };
  // Writes the candidates at `position` to length/distance and returns how
  // many.
  int Search(int64_t position, const Previous& previous, int shortest,
             uint16_t* length, uint16_t* distance, uint16_t* distance_pair);

  MatchEffort effort_;
  std::vector<uint8_t> window_;  // window_[i] holds the byte at base_ + i
  int64_t base_ = 0;
  int64_t end_ = 0;       // one past the last byte appended
  int64_t next_ = 0;      // the next position to search
  int64_t inserted_ = 0;  // the next position to enter into the tables
  // Positions in the tables are stamps: the position plus an offset that
  // grows from entry to entry, so that 0 never names a live position and
  // what an earlier entry left lies more than a dictionary back.
  int64_t stamp_offset_ = 0;
  std::vector<uint32_t> head4_;  // hash of four bytes -> latest stamp
  std::vector<uint32_t> head3_;  // hash of three bytes -> latest stamp
  std::vector<uint32_t> head2_;  // two bytes -> latest stamp
  std::vector<uint16_t>
      chain_;  // stamp mod 16384 -> distance to the previous one, 0 at the end
  Previous previous_;
  bool pairs_ = true;
};

}  // namespace compress

#endif  // VORDEX_COMPRESS_MATCH_FINDER_H_

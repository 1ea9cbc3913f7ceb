// The implode encoder: LZ77 over a 4 KB or 8 KB dictionary, with the match
// lengths, the upper distance bits and (when it pays) the literals coded by
// trees sent ahead of the data.
//
// Packing an entry takes two runs over its bytes. ImplodeAnalyzer parses the
// data for any set of the four variants at once and tells the exact size each
// would take; ImplodeEncoder then writes the chosen variant with the trees
// the analysis built, replaying the analysis's tokens, or, for an entry too
// large to keep them, parsing again the same way, which gives the very same
// tokens. Memory stays bounded whatever the entry's size.
#ifndef VORDEX_COMPRESS_IMPLODE_H_
#define VORDEX_COMPRESS_IMPLODE_H_

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

#include "compress/bit_writer.h"
#include "compress/match_finder.h"

namespace compress {

struct ImplodeVariant {
  bool large_dictionary = true;  // 8 KB, flag bit 1
  bool literal_tree = true;      // three trees, flag bit 2
  uint16_t Flags() const {
    return static_cast<uint16_t>((large_dictionary ? 2 : 0) |
                                 (literal_tree ? 4 : 0));
  }
  int MinMatch() const { return literal_tree ? 3 : 2; }
  int MaxMatch() const { return MinMatch() + 63 + 255; }
  int Dictionary() const {
    return large_dictionary ? kLargeDictionary : kSmallDictionary;
  }
  int LowBits() const { return large_dictionary ? 7 : 6; }
};

struct ImplodeEffort {
  MatchEffort match;
  // Parses of each block: the first with the costs learnt so far, each
  // further one with the costs its predecessor's tokens imply.
  int parses_per_block = 2;
  // Lengths of a match tried one by one from the shortest on; past them only
  // the longest length is tried.
  int short_lengths = 64;
  // For an entry parsed whole: parses begun again from the best counts
  // shaken, which can leave the place where the parses settled for a
  // better one.
  int restarts = 0;
  // Past the trial, parse lazily instead of searching for the cheapest path:
  // several times faster, a little larger.
  bool lazy_after_trial = false;
  // Before the first block is parsed, a quick estimate of every variant;
  // those more than this share larger than the best estimate are dropped
  // (negative: every variant is parsed through the trial). When the block is
  // not the whole entry and packs to almost nothing, the share is at least a
  // quarter.
  double keep_within = -1;
  // Where the lazy parse may begin when only one variant is left (0: at the
  // end of the trial). The trial's shortest paths cost several times the
  // lazy parse, and on a long entry they pay nothing once the variant is
  // settled.
  uint64_t lone_trial = 0;
};

// Symbol counts of one parse.
struct TokenStats {
  uint64_t literals[256] = {};
  uint64_t lengths[64] = {};
  uint64_t distances[64] = {};
  uint64_t literal_count = 0;
  uint64_t match_count = 0;
  void Add(const TokenStats& other);
};

// What the writer needs besides the data: the variant and its trees.
struct ImplodePlan {
  ImplodeVariant variant;
  uint8_t literal_lengths[256] = {};
  uint8_t length_lengths[64] = {};
  uint8_t distance_lengths[64] = {};
  uint64_t compressed_size = 0;  // trees and data, in bytes
  // The analysis's tokens, when it could keep them: then the writer sends
  // them instead of parsing again.
  std::shared_ptr<const std::vector<uint32_t>> tokens;
  // Where the analysis turned to the lazy parse (UINT64_MAX: never), so that
  // a writer that parses again does the same.
  uint64_t lazy_from = UINT64_MAX;
};

// Builds the trees for `stats` and computes the exact compressed size.
ImplodePlan PlanFor(const ImplodeVariant& variant, const TokenStats& stats);
// With `quick`, unshaped trees: a close upper bound, computed fast.
ImplodePlan PlanFor(const ImplodeVariant& variant, const TokenStats& stats,
                    bool quick);

// The match finder and the parse buffers, kept from entry to entry so that a
// small entry does not pay for setting them up. One workspace serves one
// analysis or one encoder at a time.
class ImplodeWorkspace {
 public:
  ImplodeWorkspace();
  ~ImplodeWorkspace();
  MatchFinder& finder() { return finder_; }
  MatchList& matches() { return matches_; }

 private:
  MatchFinder finder_;
  MatchList matches_;
};

class ImplodeParser;

class ImplodeAnalyzer {
 public:
  // Without a workspace, the analyzer makes its own.
  ImplodeAnalyzer(const std::vector<ImplodeVariant>& variants,
                  const ImplodeEffort& effort,
                  ImplodeWorkspace* workspace = nullptr);
  ~ImplodeAnalyzer();
  void Feed(const uint8_t* data, size_t size);
  void Finish();
  // Inputs longer than this are parsed in every variant only this far; from
  // there on only the best goes on, or, on data that packs to almost
  // nothing, those that come close to it, for a while.
  static constexpr uint64_t kTrialSize = 1 << 19;

  // After Finish: the plan of the variant at `index`, with its size (the
  // largest number for variants dropped on the way).
  const ImplodePlan& plan(size_t index) const { return plans_[index]; }
  size_t variant_count() const { return plans_.size(); }

 private:
  std::vector<ImplodeVariant> variants_;
  std::vector<std::unique_ptr<TokenStats>> stats_;
  struct Sinks;
  std::unique_ptr<Sinks> sinks_;
  std::unique_ptr<ImplodeWorkspace> own_workspace_;
  std::unique_ptr<ImplodeParser> parser_;
  std::vector<ImplodePlan> plans_;
  uint64_t next_check_ = kTrialSize;
};

class ImplodeEncoder {
 public:
  // `effort` must be the one the plan was analysed with. A workspace is
  // needed only when the plan has no tokens; without one the encoder makes
  // its own.
  ImplodeEncoder(const ImplodePlan& plan, const ImplodeEffort& effort,
                 BitWriter* out, ImplodeWorkspace* workspace = nullptr);
  ~ImplodeEncoder();
  void Feed(const uint8_t* data, size_t size);
  void Finish();

 private:
  std::unique_ptr<ImplodeWorkspace> own_workspace_;
  std::unique_ptr<ImplodeParser> parser_;
  struct Emitter;
  std::unique_ptr<Emitter> emitter_;
};

}  // namespace compress

#endif  // VORDEX_COMPRESS_IMPLODE_H_

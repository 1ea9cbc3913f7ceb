// The shrink encoder: LZW with 9 to 13 bit codes over a table of 8192 codes.
//
// The decoder assigns a code for every code after the first, one step behind
// the encoder's view of LZW, and after a partial clear it looks for free codes
// by search. The encoder therefore keeps an exact copy of the decoder's table
// state (prefixes, in-use marks, free position, search mode) and only ever
// sends what that state decodes to the input bytes.
//
// Within those rules the encoder chooses two things, set by a policy: how
// far the table may grow before a partial clear (a table kept below 4096
// codes never needs 13-bit codes), and which string to send at each place:
// the longest match, one cut shorter because the next string then reaches
// further, or the first of a plan that covers the input ahead in the fewest
// codes. No single policy is best for all data; ShrinkRace runs several
// over the same input and tells which packs smallest.
#ifndef VORDEX_COMPRESS_SHRINK_H_
#define VORDEX_COMPRESS_SHRINK_H_

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

#include "compress/bit_writer.h"

namespace compress {

struct ShrinkPolicy {
  // A partial clear comes when the next code to assign would reach this
  // (257 < limit <= 8192); a power of two caps the code width.
  int code_limit = 8192;
  // -1: always the longest match. Otherwise a string is cut short when the
  // cut string and the one after it cover more than `lookahead` bytes
  // beyond what the longest match and the one after it cover.
  int lookahead = -1;
  // When not 0, the first partial clear comes as soon as the next code to
  // assign reaches this, before the table is full: what the start of an
  // entry taught may not serve the rest (a picture's first rows), and only
  // the first clear may come with room left, since every clear after it has
  // to wait until the codes it freed are used again.
  int first_clear = 0;
  // When not -1, strings are chosen by a plan over the input ahead that
  // counts every code as 16 and one that makes the table learn a new
  // string (the longest at its place, so that the entry after it is new) as
  // 16 - growth: the fewest codes now, traded against what the table learns
  // for the next time the same bytes come. Meant with lookahead -1.
  // Every code a string sends makes the table learn one, but only the
  // longest match teaches it something new: a shorter string is followed by
  // the byte its longer match already holds, and the decoder takes a second
  // code for that string.
  int growth = -1;
};

// The tables of one encoder.
struct ShrinkTables;

// Tables kept from entry to entry, one set per encoder running at a time.
class ShrinkWorkspace {
 public:
  ShrinkWorkspace();
  ~ShrinkWorkspace();
  ShrinkTables* tables(size_t index);

 private:
  std::vector<std::unique_ptr<ShrinkTables>> tables_;
};

class ShrinkEncoder {
 public:
  // With a null writer the encoder only counts the bits it would write.
  // Without tables, the encoder makes its own.
  explicit ShrinkEncoder(BitWriter* out, const ShrinkPolicy& policy = {},
                         ShrinkTables* tables = nullptr);
  ~ShrinkEncoder();
  ShrinkEncoder(const ShrinkEncoder&) = delete;
  ShrinkEncoder& operator=(const ShrinkEncoder&) = delete;

  void Feed(const uint8_t* data, size_t size);
  // Sends the last code. The writer is not finished here.
  void Finish();

  // Bits written so far (the compressed size is this rounded up to bytes).
  uint64_t bit_count() const { return bits_; }
  // Asks for the bits written once the strings sent cover `position` bytes
  // of input; UINT64_MAX until then.
  void MarkAt(uint64_t position) {
    mark_position_ = position;
    bits_at_mark_ = UINT64_MAX;
  }
  uint64_t bits_at_mark() const { return bits_at_mark_; }
  // How many partial clears were sent; for tests.
  int clear_count() const { return clears_; }

 private:
  static constexpr int kTableSize = 8192;
  static constexpr int kFirstFree = 257;
  static constexpr int kEscape = 256;

  void Process(size_t end);
  void PutCode(int code);
  void Assign(int code, int prefix, uint8_t suffix);
  void PartialClear();
  void FindNextFree();
  bool ClearDue() const;
  int Find(int prefix, uint8_t byte) const;
  void Insert(int prefix, uint8_t byte, int code);
  // The longest string the table holds at `at` (within `end`): its length,
  // and its code in `code`.
  int Longest(size_t at, size_t end, int* code) const;
  // Plans the strings from `at` on (see ShrinkPolicy::growth).
  void Plan(size_t at, size_t end);

  BitWriter* out_;
  ShrinkPolicy policy_;
  std::unique_ptr<ShrinkTables> own_tables_;
  ShrinkTables* t_;
  uint64_t bits_ = 0;
  int width_ = 9;
  int clears_ = 0;
  int free_position_ = kFirstFree;
  int range_end_ = kFirstFree;  // the decoder's high-water code, kept current
  bool search_mode_ = false;
  int available_ =
      kTableSize - kFirstFree;  // free codes at or above free_position_
  int next_free_ = kFirstFree;

  // Input not yet sent; strings are matched only with enough of it ahead
  // that the choice never depends on where a piece of input ended.
  std::vector<uint8_t> pending_;
  size_t done_ = 0;       // bytes of pending_ already sent
  uint64_t dropped_ = 0;  // bytes sent and dropped from pending_
  // The string measured at next_at_ (counted from the entry's start) while
  // looking ahead, still valid there.
  uint64_t next_at_ = UINT64_MAX;
  int next_length_ = 0;
  int next_code_ = 0;
  uint64_t mark_position_ = UINT64_MAX;
  uint64_t bits_at_mark_ = UINT64_MAX;
  int previous_ = -1;  // the code sent last: the pending entry's prefix
  // The plan: for every place from plan_base_ (counted from the entry's
  // start) up to plan_end_, the length to send there.
  uint64_t plan_base_ = 0;
  uint64_t plan_end_ = 0;
  std::vector<uint16_t> plan_;
  std::vector<uint16_t> plan_longest_;
  std::vector<uint32_t> plan_cost_;
};

// Several policies over the same input. Once the input passes kTrialSize,
// the policies that trail the best by more than a share of its size are
// dropped, and those left are compared again each time the input has
// doubled: which policy wins can change as the data does, and the start of
// an entry (a blank page, a header) may tell nothing. From 2 MB on only the
// best goes on. With `keep_output`
// every encoder writes to memory, so that the winner's stream need not be
// made again.
class ShrinkRace {
 public:
  explicit ShrinkRace(const std::vector<ShrinkPolicy>& policies,
                      ShrinkWorkspace* workspace = nullptr,
                      bool keep_output = false);
  ~ShrinkRace();
  static constexpr uint64_t kTrialSize = 1 << 18;
  void Feed(const uint8_t* data, size_t size);
  void Finish();
  // After Finish: the policy that packed smallest (the first on a tie), and
  // its size in bits.
  const ShrinkPolicy& best_policy() const { return policies_[best_]; }
  uint64_t best_bits() const { return bits_[best_]; }
  // After Finish, with keep_output: the winner's stream, padded to whole
  // bytes; empty when the writer failed (which memory never does).
  std::vector<uint8_t> TakeBestOutput() { return std::move(outputs_[best_]); }

  // The policies tried when shrinking is asked for, or when it comes close
  // to imploding.
  static std::vector<ShrinkPolicy> AllPolicies();

 private:
  void Compare();

  std::vector<ShrinkPolicy> policies_;
  std::unique_ptr<ShrinkWorkspace> own_workspace_;
  std::vector<std::unique_ptr<ShrinkEncoder>> encoders_;  // null once dropped
  std::vector<std::unique_ptr<VectorSink>> sinks_;
  std::vector<std::unique_ptr<BitWriter>> writers_;
  std::vector<std::vector<uint8_t>> outputs_;
  std::vector<uint64_t> bits_;
  size_t best_ = 0;
  size_t live_ = 0;
  uint64_t fed_ = 0;
  uint64_t mark_ = kTrialSize;  // where the encoders are compared next
};

}  // namespace compress

#endif  // VORDEX_COMPRESS_SHRINK_H_

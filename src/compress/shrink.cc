// LZW over the decoder's own table. Two details keep the copy exact: the
// entry a code creates is named only when the next code is read (so a
// partial clear in between decides which code it gets), and a partial clear
// must never free the code sent just before it, because the pending entry
// would then hang from a freed code. When a clear is due right after a code
// that it would free, that code is sent one byte shorter: its prefix always
// survives, since the longer code still names it.
#include "compress/shrink.h"

#include <assert.h>
#include <string.h>

#include <algorithm>

namespace compress {
namespace {

constexpr uint32_t kEmptySlot = UINT32_MAX;
constexpr int kSlotBits = 14;
constexpr uint32_t kSlotMask = (1u << kSlotBits) - 1;
// A string is at most one byte per code of the table longer than a single
// byte, so two strings never need more than this much input ahead.
constexpr size_t kLookahead = 2 * 8192 + 64;
// Cutting a string short is considered only for strings shorter than this:
// in long runs the longest match is always right, and trying every cut of a
// long string would cost its length squared. Cuts deeper than kDeepestCut
// bytes hardly ever win.
constexpr int kLongestCut = 64;
constexpr int kDeepestCut = 8;
// The plan looks this far ahead and is followed over the first half of it;
// a longer one finds the same strings on the drawings and costs more each
// time the table learns a string that makes it plan again.
// It ends early at a string of kLongestCut bytes or more: there the longest
// match is taken, as in a run, where the table grows within the plan's
// reach and a plan made before would not know the strings it gains.
constexpr size_t kPlanWindow = 128;
constexpr size_t kPlanFollowed = kPlanWindow / 2;
// Sent input is dropped from the buffer in steps of at least this much.
constexpr size_t kCompactStep = 1 << 16;

uint32_t SlotOf(uint32_t key) {
  return (key * 2654435761u) >> (32 - kSlotBits);
}

}  // namespace

struct ShrinkTables {
  uint16_t prefix[8192];
  uint8_t suffix[8192];
  uint8_t in_use[8192];
  // For every code, how many codes below the range end name it as their
  // prefix: exactly the codes a partial clear keeps have a count above zero.
  uint16_t prefix_refs[8192];
  // (prefix, byte) -> code for every code the decoder holds, and the one it
  // is about to assign; open addressing.
  uint32_t slots[2u << kSlotBits];
  uint16_t kept[8192];  // scratch for a partial clear
};

ShrinkWorkspace::ShrinkWorkspace() = default;
ShrinkWorkspace::~ShrinkWorkspace() = default;

ShrinkTables* ShrinkWorkspace::tables(size_t index) {
  while (tables_.size() <= index)
    tables_.push_back(std::make_unique<ShrinkTables>());
  return tables_[index].get();
}

ShrinkEncoder::ShrinkEncoder(BitWriter* out, const ShrinkPolicy& policy,
                             ShrinkTables* tables)
    : out_(out), policy_(policy), t_(tables) {
  assert(policy.code_limit > kFirstFree && policy.code_limit <= kTableSize);
  if (t_ == nullptr) {
    own_tables_ = std::make_unique<ShrinkTables>();
    t_ = own_tables_.get();
  }
  memset(t_->in_use, 0, sizeof(t_->in_use));
  memset(t_->prefix_refs, 0, sizeof(t_->prefix_refs));
  memset(t_->slots, 0xFF, sizeof(t_->slots));
}

ShrinkEncoder::~ShrinkEncoder() = default;

namespace {

// The code of the string `prefix` + `byte`, or -1. Inlined where strings are
// followed byte by byte, the encoder's inner loop.
inline __attribute__((always_inline)) int FindIn(const ShrinkTables& t,
                                                 int prefix, uint8_t byte) {
  const uint32_t key = (static_cast<uint32_t>(prefix) << 8) | byte;
  for (uint32_t slot = SlotOf(key);; slot = (slot + 1) & kSlotMask) {
    uint32_t stored = t.slots[2 * slot];
    if (stored == key) return static_cast<int>(t.slots[2 * slot + 1]);
    if (stored == kEmptySlot) return -1;
  }
}

}  // namespace

int ShrinkEncoder::Find(int prefix, uint8_t byte) const {
  return FindIn(*t_, prefix, byte);
}

void ShrinkEncoder::Insert(int prefix, uint8_t byte, int code) {
  const uint32_t key = (static_cast<uint32_t>(prefix) << 8) | byte;
  for (uint32_t slot = SlotOf(key);; slot = (slot + 1) & kSlotMask) {
    uint32_t stored = t_->slots[2 * slot];
    if (stored == key) return;  // an equal string already has a code
    if (stored == kEmptySlot) {
      t_->slots[2 * slot] = key;
      t_->slots[2 * slot + 1] = static_cast<uint32_t>(code);
      return;
    }
  }
}

void ShrinkEncoder::PutCode(int code) {
  // The width grows only when a code needs it: every escape costs two codes,
  // and the decoder reads narrow codes for as long as they suffice.
  while (code >= (1 << width_)) {
    if (out_) {
      out_->Put(kEscape, width_);
      out_->Put(1, width_);
    }
    bits_ += 2 * static_cast<uint64_t>(width_);
    ++width_;
  }
  assert(width_ <= 13 && "codes stay below 8192");
  if (out_) out_->Put(static_cast<uint32_t>(code), width_);
  bits_ += static_cast<uint64_t>(width_);
}

// The code the decoder assigns next: the free position itself until the
// first partial clear, the first free code from there on after it.
void ShrinkEncoder::FindNextFree() {
  int code = free_position_;
  if (search_mode_) {
    if (available_ == 0) {
      code = kTableSize;
    } else {
      while (t_->in_use[code]) ++code;
    }
  }
  next_free_ = code;
}

bool ShrinkEncoder::ClearDue() const {
  if (clears_ == 0 && policy_.first_clear != 0 &&
      next_free_ >= policy_.first_clear)
    return true;
  return next_free_ >= policy_.code_limit;
}

void ShrinkEncoder::Assign(int code, int prefix, uint8_t suffix) {
  assert(code >= kFirstFree && code < kTableSize && available_ > 0);
  if (code < range_end_) --t_->prefix_refs[t_->prefix[code]];
  t_->prefix[code] = static_cast<uint16_t>(prefix);
  t_->suffix[code] = suffix;
  t_->in_use[code] = 1;
  ++t_->prefix_refs[prefix];
  free_position_ = code + 1;
  range_end_ = std::max(range_end_, free_position_);
  --available_;
  FindNextFree();
}

void ShrinkEncoder::PartialClear() {
  if (out_) {
    out_->Put(kEscape, width_);
    out_->Put(2, width_);
  }
  bits_ += 2 * static_cast<uint64_t>(width_);
  ++clears_;
  // Exactly the codes that some code of the range names as its prefix stay.
  // A free code's stale prefix entry would count for some decoders and not
  // for others, so a clear comes only when every code of the range is in
  // use: the table is full up to the policy's limit.
  // The dictionary is made again, which costs less than taking the freed
  // codes out one by one: only the kept codes it names for their strings go
  // back in (of a string held twice it names one code), so that it holds
  // what it held less the freed codes.
  available_ = kTableSize - range_end_;
  int named = 0;
  for (int code = kFirstFree; code < range_end_; ++code) {
    assert(t_->in_use[code] && "a clear with free codes decodes two ways");
    bool kept = t_->prefix_refs[code] > 0;
    if (kept && Find(t_->prefix[code], t_->suffix[code]) == code)
      t_->kept[named++] = static_cast<uint16_t>(code);
    t_->in_use[code] = kept;
    if (!kept) ++available_;
  }
  memset(t_->slots, 0xFF, sizeof(t_->slots));
  for (int k = 0; k < named; ++k) {
    const int code = t_->kept[k];
    Insert(t_->prefix[code], t_->suffix[code], code);
  }
  free_position_ = kFirstFree;
  search_mode_ = true;
  FindNextFree();
  plan_end_ = 0;
}

int ShrinkEncoder::Longest(size_t at, size_t end, int* code) const {
  const uint8_t* d = pending_.data();
  int c = d[at];
  size_t i = at + 1;
  for (; i < end; ++i) {
    int longer = FindIn(*t_, c, d[i]);
    if (longer < 0) break;
    c = longer;
  }
  if (code) *code = c;
  return static_cast<int>(i - at);
}

void ShrinkEncoder::Plan(size_t at, size_t end) {
  const size_t stop = std::min(end, at + kPlanWindow);
  plan_longest_.resize(stop - at);
  size_t last = stop;
  for (size_t p = at; p < stop; ++p) {
    int m = Longest(p, end, nullptr);
    if (m >= kLongestCut && p > at) {
      last = p;
      break;
    }
    plan_longest_[p - at] = static_cast<uint16_t>(m);
  }
  const size_t n = last - at;
  plan_.resize(n);
  plan_cost_.resize(n + 1);
  plan_cost_[n] = 0;
  const uint32_t grows = static_cast<uint32_t>(16 - policy_.growth);
  for (size_t k = n; k-- > 0;) {
    const int m = plan_longest_[k];
    const int most = static_cast<int>(std::min<size_t>(m, n - k));
    uint32_t best = UINT32_MAX;
    int choice = 1;
    for (int l = most; l >= 1; --l) {
      uint32_t c = (l == m ? grows : 16) + plan_cost_[k + l];
      if (c < best) {
        best = c;
        choice = l;
      }
    }
    plan_cost_[k] = best;
    plan_[k] = static_cast<uint16_t>(choice);
  }
  plan_base_ = dropped_ + at;
  plan_end_ = plan_base_ + (last < stop ? n : std::min(n, kPlanFollowed));
}

void ShrinkEncoder::Process(size_t stop) {
  const uint8_t* d = pending_.data();
  size_t end = pending_.size();
  while (done_ < stop) {
    size_t i = done_;
    if (previous_ < 0) {
      // The first code is a byte and creates no entry.
      PutCode(d[i]);
      previous_ = d[i];
      done_ = i + 1;
      if (dropped_ + done_ >= mark_position_ && bits_at_mark_ == UINT64_MAX)
        bits_at_mark_ = bits_;
      continue;
    }
    if (ClearDue()) PartialClear();
    assert(available_ > 0 && "a partial clear always frees a leaf code");
    int pending = next_free_;
    Insert(previous_, d[i], pending);

    int code;
    int length;
    if (next_at_ == dropped_ + i) {
      length = next_length_;
      code = next_code_;
    } else {
      length = Longest(i, end, &code);
    }
    next_at_ = UINT64_MAX;
    if (policy_.growth >= 0 && length > 1 && length < kLongestCut) {
      const uint64_t here = dropped_ + i;
      if (here < plan_base_ || here >= plan_end_) Plan(i, end);
      int planned = plan_[here - plan_base_];
      if (length != plan_longest_[here - plan_base_]) {
        // The table learned a longer string here since the plan was made
        // (or a partial clear freed part of it).
        Plan(i, end);
        planned = plan_[0];
      }
      if (planned < length) {
        code = d[i];
        for (int k = 1; k < planned; ++k) code = Find(code, d[i + k]);
        length = planned;
      }
    }
    int follower_length = 0, follower_code = 0;
    if (policy_.lookahead >= 0 && length > 1 && length < kLongestCut &&
        i + length < end) {
      // Cut the string where the next one reaches furthest, when that beats
      // the longest match by more than the policy's margin.
      follower_length = Longest(i + length, end, &follower_code);
      int best_total = length + follower_length;
      int best_length = length;
      for (int l = length - 1; l >= 1 && l >= length - kDeepestCut; --l) {
        int total = l + Longest(i + l, end, nullptr);
        if (total > best_total + policy_.lookahead) {
          best_total = total;
          best_length = l;
        }
      }
      if (best_length != length) {
        code = d[i];
        for (int k = 1; k < best_length; ++k) code = Find(code, d[i + k]);
        length = best_length;
        follower_length = 0;
      }
    }

    Assign(pending, previous_, d[i]);
    bool more = i + static_cast<size_t>(length) < end;
    if (more && code >= kFirstFree && t_->prefix_refs[code] == 0 &&
        ClearDue()) {
      code = t_->prefix[code];
      --length;
      follower_length = 0;
    }
    // The follower measured above is the next string, unless the table
    // changes under it first: by a partial clear, or by the entry the next
    // code creates, which only a string repeating this one can reach.
    size_t next = i + static_cast<size_t>(length);
    if (follower_length > 0 && !ClearDue() &&
        (next + length > end ||
         memcmp(d + next, d + i, static_cast<size_t>(length)) != 0)) {
      next_at_ = dropped_ + next;
      next_length_ = follower_length;
      next_code_ = follower_code;
    }
    PutCode(code);
    previous_ = code;
    done_ = i + static_cast<size_t>(length);
    if (dropped_ + done_ >= mark_position_ && bits_at_mark_ == UINT64_MAX)
      bits_at_mark_ = bits_;
  }
}

void ShrinkEncoder::Feed(const uint8_t* data, size_t size) {
  if (done_ >= kCompactStep) {
    pending_.erase(pending_.begin(),
                   pending_.begin() + static_cast<ptrdiff_t>(done_));
    dropped_ += done_;
    done_ = 0;
  }
  pending_.insert(pending_.end(), data, data + size);
  if (pending_.size() > kLookahead) Process(pending_.size() - kLookahead);
}

void ShrinkEncoder::Finish() {
  Process(pending_.size());
  dropped_ += pending_.size();
  pending_.clear();
  done_ = 0;
}

namespace {

// A policy more than 1/kTrailingShare larger than the best at a comparison
// is dropped.
constexpr uint64_t kTrailingShare = 16;
// Input fed past a mark before the encoders are compared there: far more
// than any encoder holds back, so every one has sent past the mark.
constexpr uint64_t kPastMark = 1 << 16;
static_assert(kPastMark > kLookahead, "encoders must have passed the mark");
// By this much input the standings hold: on text the leader there ends
// within a thousandth of the best, and each policy kept costs a whole pass.
constexpr uint64_t kLeaderFrom = 2 << 20;

}  // namespace

ShrinkRace::ShrinkRace(const std::vector<ShrinkPolicy>& policies,
                       ShrinkWorkspace* workspace, bool keep_output)
    : policies_(policies),
      outputs_(policies.size()),
      bits_(policies.size(), UINT64_MAX),
      live_(policies.size()) {
  if (workspace == nullptr) {
    own_workspace_ = std::make_unique<ShrinkWorkspace>();
    workspace = own_workspace_.get();
  }
  for (size_t i = 0; i < policies_.size(); ++i) {
    BitWriter* writer = nullptr;
    if (keep_output) {
      sinks_.push_back(std::make_unique<VectorSink>());
      writers_.push_back(std::make_unique<BitWriter>(sinks_.back().get()));
      writer = writers_.back().get();
    }
    encoders_.push_back(std::make_unique<ShrinkEncoder>(writer, policies_[i],
                                                        workspace->tables(i)));
    encoders_.back()->MarkAt(mark_);
  }
}

ShrinkRace::~ShrinkRace() = default;

void ShrinkRace::Feed(const uint8_t* data, size_t size) {
  // Fed in pieces that end where the encoders are compared, so that the
  // comparisons fall at the same points of the input whatever pieces it
  // arrives in.
  while (size > 0) {
    size_t n = size;
    if (live_ > 1) {
      n = static_cast<size_t>(
          std::min<uint64_t>(size, mark_ + kPastMark - fed_));
    }
    for (auto& encoder : encoders_) {
      if (encoder) encoder->Feed(data, n);
    }
    fed_ += n;
    data += n;
    size -= n;
    if (live_ > 1 && fed_ == mark_ + kPastMark) Compare();
  }
}

// Past the share, at most two thirds of those left go on from each
// comparison, and from kLeaderFrom on only the best, so that a long entry
// costs a few times one policy's time over its start and one policy's time
// over the rest, however close the policies come.
void ShrinkRace::Compare() {
  std::vector<uint64_t> bits;
  for (const auto& encoder : encoders_) {
    if (encoder) bits.push_back(encoder->bits_at_mark());
  }
  std::sort(bits.begin(), bits.end());
  const uint64_t best = bits[0];
  const uint64_t cut =
      std::min(best + best / kTrailingShare, bits[(bits.size() * 2 - 1) / 3]);
  bool leader_kept = false;
  for (size_t i = 0; i < encoders_.size(); ++i) {
    if (!encoders_[i]) continue;
    const uint64_t own = encoders_[i]->bits_at_mark();
    bool drop = own > cut;
    if (mark_ >= kLeaderFrom) {
      drop = own != best || leader_kept;
      leader_kept = leader_kept || !drop;
    }
    if (drop) {
      encoders_[i].reset();
      if (!writers_.empty()) {
        writers_[i].reset();
        sinks_[i].reset();
      }
      --live_;
    }
  }
  mark_ *= 2;
  for (auto& encoder : encoders_) {
    if (encoder) encoder->MarkAt(mark_);
  }
}

void ShrinkRace::Finish() {
  for (size_t i = 0; i < encoders_.size(); ++i) {
    if (!encoders_[i]) continue;
    encoders_[i]->Finish();
    bits_[i] = encoders_[i]->bit_count();
    if (bits_[i] < bits_[best_]) best_ = i;
    if (!writers_.empty() && writers_[i]->Finish())
      outputs_[i] = std::move(sinks_[i]->bytes);
  }
  encoders_.clear();
  writers_.clear();
  sinks_.clear();
}

std::vector<ShrinkPolicy> ShrinkRace::AllPolicies() {
  // The longest match comes first and wins ties: on pictures, where runs
  // build long strings one byte a use, cutting strings short spoils what
  // the table learns. On text and programs a cut with a margin wins, and
  // which margin and which table size depends on the data.
  std::vector<ShrinkPolicy> policies;
  for (int limit : {8192, 4096, 2048}) {
    for (int lookahead : {-1, 0, 1, 2, 4, 6}) {
      policies.push_back({limit, lookahead});
    }
  }
  policies.push_back({1024, 0});
  policies.push_back({1024, 1});
  for (int lookahead : {-1, 2}) policies.push_back({8192, lookahead, 2048});
  // A drawing's runs and edges that move from row to row: a small table
  // whose strings are chosen by a plan.
  policies.push_back({2048, -1, 0, 8});
  return policies;
}

}  // namespace compress

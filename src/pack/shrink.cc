// LZW over the decoder's own table. Two details keep the copy exact: the
// entry a code creates is named only when the next code is read (so a
// partial clear in between decides which code it gets), and a partial clear
// must never free the code sent just before it, because the pending entry
// would then hang from a freed code. When a clear is due right after a code
// that it would free, that code is sent one byte shorter: its prefix always
// survives, since the longer code still names it.
#include "pack/shrink.h"

#include <assert.h>
#include <string.h>

#include <algorithm>

namespace pack {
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
// Sent input is dropped from the buffer in steps of at least this much.
constexpr size_t kCompactStep = 1 << 16;

uint32_t SlotOf(uint32_t key) { return (key * 2654435761u) >> (32 - kSlotBits); }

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
};

ShrinkWorkspace::ShrinkWorkspace() = default;
ShrinkWorkspace::~ShrinkWorkspace() = default;

ShrinkTables* ShrinkWorkspace::tables(size_t index) {
  while (tables_.size() <= index) tables_.push_back(std::make_unique<ShrinkTables>());
  return tables_[index].get();
}

ShrinkEncoder::ShrinkEncoder(BitWriter* out, const ShrinkPolicy& policy, ShrinkTables* tables)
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

int ShrinkEncoder::Find(int prefix, uint8_t byte) const {
  uint32_t key = (static_cast<uint32_t>(prefix) << 8) | byte;
  for (uint32_t slot = SlotOf(key);; slot = (slot + 1) & kSlotMask) {
    uint32_t stored = t_->slots[2 * slot];
    if (stored == kEmptySlot) return -1;
    if (stored == key) return static_cast<int>(t_->slots[2 * slot + 1]);
  }
}

void ShrinkEncoder::Insert(int prefix, uint8_t byte, int code) {
  uint32_t key = (static_cast<uint32_t>(prefix) << 8) | byte;
  for (uint32_t slot = SlotOf(key);; slot = (slot + 1) & kSlotMask) {
    if (t_->slots[2 * slot] == key) return;  // an equal string already has a code
    if (t_->slots[2 * slot] == kEmptySlot) {
      t_->slots[2 * slot] = key;
      t_->slots[2 * slot + 1] = static_cast<uint32_t>(code);
      return;
    }
  }
}

// Removes the string of a code that a partial clear frees, when the
// dictionary names that code for it (a string held twice names the lower
// code). Later slots of the probe run move back into the hole, so that
// every remaining key stays reachable from its home slot.
void ShrinkEncoder::Forget(int code) {
  uint32_t key = (static_cast<uint32_t>(t_->prefix[code]) << 8) | t_->suffix[code];
  uint32_t hole = SlotOf(key);
  for (;; hole = (hole + 1) & kSlotMask) {
    uint32_t stored = t_->slots[2 * hole];
    if (stored == kEmptySlot) return;
    if (stored == key) break;
  }
  if (t_->slots[2 * hole + 1] != static_cast<uint32_t>(code)) return;
  for (uint32_t next = (hole + 1) & kSlotMask;; next = (next + 1) & kSlotMask) {
    uint32_t stored = t_->slots[2 * next];
    if (stored == kEmptySlot) break;
    uint32_t home = SlotOf(stored);
    // The key may move to the hole unless its home lies after the hole, up
    // to where it sits now (counted around the end of the table).
    if (((next - home) & kSlotMask) >= ((next - hole) & kSlotMask)) {
      t_->slots[2 * hole] = stored;
      t_->slots[2 * hole + 1] = t_->slots[2 * next + 1];
      hole = next;
    }
  }
  t_->slots[2 * hole] = kEmptySlot;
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

bool ShrinkEncoder::ClearDue() const { return next_free_ >= policy_.code_limit; }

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
  // Exactly the codes that some code of the range names as its prefix stay;
  // stale codes' prefix entries count too, as they do for the decoder.
  available_ = kTableSize - range_end_;
  for (int code = kFirstFree; code < range_end_; ++code) {
    bool kept = t_->prefix_refs[code] > 0;
    if (t_->in_use[code] && !kept) Forget(code);
    t_->in_use[code] = kept;
    if (!kept) ++available_;
  }
  free_position_ = kFirstFree;
  search_mode_ = true;
  FindNextFree();
}

int ShrinkEncoder::Longest(size_t at, size_t end, int* code) const {
  const uint8_t* d = pending_.data();
  int c = d[at];
  size_t i = at + 1;
  for (; i < end; ++i) {
    int longer = Find(c, d[i]);
    if (longer < 0) break;
    c = longer;
  }
  if (code) *code = c;
  return static_cast<int>(i - at);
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
      if (dropped_ + done_ >= mark_position_ && bits_at_mark_ == UINT64_MAX) bits_at_mark_ = bits_;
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
    int follower_length = 0, follower_code = 0;
    if (policy_.lookahead >= 0 && length > 1 && length < kLongestCut && i + length < end) {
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
    if (more && code >= kFirstFree && t_->prefix_refs[code] == 0 && ClearDue()) {
      code = t_->prefix[code];
      --length;
      follower_length = 0;
    }
    // The follower measured above is the next string, unless the table
    // changes under it first: by a partial clear, or by the entry the next
    // code creates, which only a string repeating this one can reach.
    size_t next = i + static_cast<size_t>(length);
    if (follower_length > 0 && !ClearDue() &&
        (next + length > end || memcmp(d + next, d + i, static_cast<size_t>(length)) != 0)) {
      next_at_ = dropped_ + next;
      next_length_ = follower_length;
      next_code_ = follower_code;
    }
    PutCode(code);
    previous_ = code;
    done_ = i + static_cast<size_t>(length);
    if (dropped_ + done_ >= mark_position_ && bits_at_mark_ == UINT64_MAX) bits_at_mark_ = bits_;
  }
}

void ShrinkEncoder::Feed(const uint8_t* data, size_t size) {
  if (done_ >= kCompactStep) {
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<ptrdiff_t>(done_));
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

ShrinkRace::ShrinkRace(const std::vector<ShrinkPolicy>& policies, ShrinkWorkspace* workspace,
                       bool keep_output)
    : policies_(policies), outputs_(policies.size()), bits_(policies.size(), UINT64_MAX) {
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
    encoders_.push_back(std::make_unique<ShrinkEncoder>(writer, policies_[i], workspace->tables(i)));
    encoders_.back()->MarkAt(kTrialSize);
  }
}

ShrinkRace::~ShrinkRace() = default;

void ShrinkRace::Feed(const uint8_t* data, size_t size) {
  // Fed in pieces, so that every encoder reaches the end of the trial at
  // the same point of the input whatever pieces it arrives in.
  while (size > 0) {
    size_t n = size;
    if (!decided_ && fed_ < kTrialSize + (1 << 16)) {
      n = static_cast<size_t>(std::min<uint64_t>(size, kTrialSize + (1 << 16) - fed_));
    }
    for (auto& encoder : encoders_) {
      if (encoder) encoder->Feed(data, n);
    }
    fed_ += n;
    data += n;
    size -= n;
    if (!decided_ && fed_ >= kTrialSize + (1 << 16)) DecideTrial();
  }
}

void ShrinkRace::DecideTrial() {
  // Every encoder has sent past the trial's end by now: a string is far
  // shorter than the input held back.
  decided_ = true;
  if (encoders_.size() < 2) return;
  size_t leader = 0;
  for (size_t i = 1; i < encoders_.size(); ++i) {
    if (encoders_[i]->bits_at_mark() < encoders_[leader]->bits_at_mark()) leader = i;
  }
  for (size_t i = 0; i < encoders_.size(); ++i) {
    if (i == leader) continue;
    encoders_[i].reset();
    if (!writers_.empty()) {
      writers_[i].reset();
      sinks_[i].reset();
    }
  }
}

void ShrinkRace::Finish() {
  for (size_t i = 0; i < encoders_.size(); ++i) {
    if (!encoders_[i]) continue;
    encoders_[i]->Finish();
    bits_[i] = encoders_[i]->bit_count();
    if (bits_[i] < bits_[best_]) best_ = i;
    if (!writers_.empty() && writers_[i]->Finish()) outputs_[i] = std::move(sinks_[i]->bytes);
  }
  encoders_.clear();
  writers_.clear();
  sinks_.clear();
}

std::vector<ShrinkPolicy> ShrinkRace::AllPolicies() {
  // Cutting strings short with some margin beats the longest match on
  // everything measured, text and binaries alike; which margin and which
  // table size win depends on the data.
  std::vector<ShrinkPolicy> policies;
  for (int limit : {8192, 4096, 2048, 1024}) {
    for (int lookahead : {0, 1, 2}) policies.push_back({limit, lookahead});
  }
  return policies;
}

}  // namespace pack

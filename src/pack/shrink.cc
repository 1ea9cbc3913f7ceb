// Greedy LZW over the decoder's own table. Two details keep the copy exact:
// the entry a code creates is named only when the next code is read (so a
// partial clear in between decides which code it gets), and a partial clear
// must never free the code sent just before it, because the pending entry
// would then hang from a freed code. When the last free code is used up by a
// code that the clear would free, that code is sent one byte shorter: its
// prefix always survives, since the longer code still names it.
#include "pack/shrink.h"

#include <assert.h>

#include <algorithm>

namespace pack {
namespace {

constexpr uint32_t kEmptySlot = UINT32_MAX;
constexpr int kSlotBits = 14;
constexpr uint32_t kSlotMask = (1u << kSlotBits) - 1;

uint32_t SlotOf(uint32_t key) { return (key * 2654435761u) >> (32 - kSlotBits); }

}  // namespace

ShrinkEncoder::ShrinkEncoder(BitWriter* out)
    : out_(out),
      prefix_(kTableSize, 0),
      suffix_(kTableSize, 0),
      in_use_(kTableSize, 0),
      prefix_refs_(kTableSize, 0),
      slots_(2u << kSlotBits, kEmptySlot) {}

int ShrinkEncoder::Find(int prefix, uint8_t byte) const {
  uint32_t key = (static_cast<uint32_t>(prefix) << 8) | byte;
  for (uint32_t slot = SlotOf(key);; slot = (slot + 1) & kSlotMask) {
    uint32_t stored = slots_[2 * slot];
    if (stored == kEmptySlot) return -1;
    if (stored == key) return static_cast<int>(slots_[2 * slot + 1]);
  }
}

void ShrinkEncoder::Insert(int prefix, uint8_t byte, int code) {
  uint32_t key = (static_cast<uint32_t>(prefix) << 8) | byte;
  for (uint32_t slot = SlotOf(key);; slot = (slot + 1) & kSlotMask) {
    if (slots_[2 * slot] == key) return;  // an equal string already has a code
    if (slots_[2 * slot] == kEmptySlot) {
      slots_[2 * slot] = key;
      slots_[2 * slot + 1] = static_cast<uint32_t>(code);
      return;
    }
  }
}

void ShrinkEncoder::RebuildDictionary() {
  std::fill(slots_.begin(), slots_.end(), kEmptySlot);
  for (int code = kFirstFree; code < range_end_; ++code) {
    if (in_use_[code]) Insert(prefix_[code], suffix_[code], code);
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

int ShrinkEncoder::NextFreeCode() const {
  if (!search_mode_) return free_position_;
  int code = free_position_;
  while (in_use_[code]) ++code;
  return code;
}

void ShrinkEncoder::Assign(int code, int prefix, uint8_t suffix) {
  assert(code >= kFirstFree && code < kTableSize && available_ > 0);
  if (code < range_end_) --prefix_refs_[prefix_[code]];
  prefix_[code] = static_cast<uint16_t>(prefix);
  suffix_[code] = suffix;
  in_use_[code] = 1;
  ++prefix_refs_[prefix];
  free_position_ = code + 1;
  range_end_ = std::max(range_end_, free_position_);
  --available_;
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
    in_use_[code] = prefix_refs_[code] > 0;
    if (!in_use_[code]) ++available_;
  }
  free_position_ = kFirstFree;
  search_mode_ = true;
  RebuildDictionary();
}

void ShrinkEncoder::StartString(uint8_t first) {
  current_ = first;
  if (!started_) return;  // the first code creates no entry
  if (available_ == 0) PartialClear();
  assert(available_ > 0 && "a partial clear always frees a leaf code");
  pending_code_ = NextFreeCode();
  pending_suffix_ = first;
  Insert(previous_, first, pending_code_);
}

int ShrinkEncoder::EmitString(int code, bool may_shorten) {
  if (!started_) {
    PutCode(code);
    started_ = true;
    previous_ = code;
    return -1;
  }
  Assign(pending_code_, previous_, pending_suffix_);
  int leftover = -1;
  if (may_shorten && available_ == 0 && code >= kFirstFree &&
      prefix_refs_[code] == 0) {
    leftover = suffix_[code];
    code = prefix_[code];
  }
  PutCode(code);
  previous_ = code;
  return leftover;
}

void ShrinkEncoder::Feed(const uint8_t* data, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    uint8_t byte = data[i];
    if (current_ < 0) {
      StartString(byte);
      continue;
    }
    for (;;) {
      int longer = Find(current_, byte);
      if (longer >= 0) {
        current_ = longer;
        break;
      }
      int leftover = EmitString(current_, true);
      if (leftover < 0) {
        StartString(byte);
        break;
      }
      // The shortened code's last byte begins the next string; try the byte
      // at hand against it again.
      StartString(static_cast<uint8_t>(leftover));
    }
  }
}

void ShrinkEncoder::Finish() {
  if (current_ >= 0) EmitString(current_, false);
  current_ = -1;
}

}  // namespace pack

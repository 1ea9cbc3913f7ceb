// The shrink encoder: LZW with 9 to 13 bit codes over a table of 8192 codes.
//
// The decoder assigns a code for every code after the first, one step behind
// the encoder's view of LZW, and after a partial clear it looks for free codes
// by search. The encoder therefore keeps an exact copy of the decoder's table
// state (prefixes, in-use marks, free position, search mode) and only ever
// sends what that state decodes to the input bytes.
#ifndef VORDEX_PACK_SHRINK_H_
#define VORDEX_PACK_SHRINK_H_

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "pack/bit_writer.h"

namespace pack {

class ShrinkEncoder {
 public:
  // With a null writer the encoder only counts the bits it would write.
  explicit ShrinkEncoder(BitWriter* out);
  ShrinkEncoder(const ShrinkEncoder&) = delete;
  ShrinkEncoder& operator=(const ShrinkEncoder&) = delete;

  void Feed(const uint8_t* data, size_t size);
  // Sends the last code. The writer is not finished here.
  void Finish();

  // Bits written so far (the compressed size is this rounded up to bytes).
  uint64_t bit_count() const { return bits_; }
  // How many partial clears were sent; for tests.
  int clear_count() const { return clears_; }

 private:
  static constexpr int kTableSize = 8192;
  static constexpr int kFirstFree = 257;
  static constexpr int kEscape = 256;

  void PutCode(int code);
  void StartString(uint8_t first);
  // Sends `code` as the next regular code. Returns the byte the next string
  // starts with when the code had to be shortened by its last byte, else -1.
  int EmitString(int code, bool may_shorten);
  void Assign(int code, int prefix, uint8_t suffix);
  void PartialClear();
  int NextFreeCode() const;
  void RebuildDictionary();
  int Find(int prefix, uint8_t byte) const;
  void Insert(int prefix, uint8_t byte, int code);
  void Erase(int prefix, uint8_t byte);

  BitWriter* out_;
  uint64_t bits_ = 0;
  int width_ = 9;
  int clears_ = 0;

  // The decoder's table, as it will stand after each code it reads.
  std::vector<uint16_t> prefix_;
  std::vector<uint8_t> suffix_;
  std::vector<uint8_t> in_use_;
  // For every code, how many codes below the range end name it as their
  // prefix: exactly the codes a partial clear keeps have a count above zero.
  std::vector<uint16_t> prefix_refs_;
  int free_position_ = kFirstFree;
  int range_end_ = kFirstFree;  // the decoder's high-water code, kept current
  bool search_mode_ = false;
  int available_ = kTableSize - kFirstFree;  // free codes at or above free_position_

  // (prefix, byte) -> code for every code the decoder holds, and the one it
  // is about to assign; open addressing over 2^14 slots.
  std::vector<uint32_t> slots_;

  bool started_ = false;
  int current_ = -1;       // the code of the string being matched
  int previous_ = -1;      // the code sent last: the pending entry's prefix
  int pending_code_ = -1;  // the code the decoder assigns with the next code
  uint8_t pending_suffix_ = 0;
};

}  // namespace pack

#endif  // VORDEX_PACK_SHRINK_H_

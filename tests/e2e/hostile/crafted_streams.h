// Shrunk and imploded data written bit by bit, for streams no compressor
// would make: runs that expand a thousandfold, escapes with sub-codes that do
// not exist, trees that do not add up, and bytes of noise.
#ifndef VORDEX_TESTS_E2E_HOSTILE_CRAFTED_STREAMS_H_
#define VORDEX_TESTS_E2E_HOSTILE_CRAFTED_STREAMS_H_

#include <stdint.h>

#include <string>

namespace e2e {

// Packs values into bytes, first bit in the lowest bit of each byte, as both
// methods read them.
class BitWriter {
 public:
  // The low `count` bits of `value`, lowest first.
  void Put(uint32_t value, int count);
  // A prefix code of `count` bits whose first bit is the highest of `code`.
  void PutCode(uint32_t code, int count);
  // The bytes so far, the last one padded with zero bits.
  std::string Bytes() const;
  size_t bit_count() const { return bits_; }

 private:
  std::string bytes_;
  size_t bits_ = 0;
};

// Shrunk codes, 9 bits wide at first.
class ShrunkWriter {
 public:
  void Code(uint32_t code) { bits_.Put(code, width_); }
  // The escape and sub-code 1: every later code is one bit wider.
  void Widen() {
    Code(256);
    Code(1);
    ++width_;
  }
  // The escape and any sub-code, at the current width.
  void Escape(uint32_t sub_code) {
    Code(256);
    Code(sub_code);
  }
  std::string Bytes() const { return bits_.Bytes(); }
  const BitWriter& bits() const { return bits_; }

 private:
  BitWriter bits_;
  int width_ = 9;
};

// The shrunk stream of `run_codes` codes after the byte `byte` that each
// name the code being defined: a run of `byte` whose k-th code stands for
// k + 1 bytes, widening the codes whenever the next one needs it. `content`
// receives what it decodes to.
std::string ShrunkRun(char byte, uint32_t run_codes, std::string* content);

// Imploded data with a 4K dictionary and without a literal tree (flags 0),
// or with the literal tree (flags 4). Every tree gives all its symbols codes
// of one length (6 bits for lengths and distances, 8 for literals), so the
// code of symbol s among n is the number n - 1 - s.
class ImplodedWriter {
 public:
  explicit ImplodedWriter(bool literal_tree);
  void Literal(uint8_t byte);
  // `distance` 1 to 4,096; `length` 2 to 320 (3 to 321 with the literal tree).
  void Match(uint32_t distance, uint32_t length);
  std::string Bytes() const { return bits_.Bytes(); }
  uint16_t flags() const { return literal_tree_ ? 4 : 0; }

 private:
  BitWriter bits_;
  bool literal_tree_;
};

// The description of a 64-symbol tree with every code 6 bits long.
std::string UniformTree64();

// `count` bytes of noise, the same on every run and every platform.
std::string Noise(uint32_t seed, size_t count);

}  // namespace e2e

#endif  // VORDEX_TESTS_E2E_HOSTILE_CRAFTED_STREAMS_H_

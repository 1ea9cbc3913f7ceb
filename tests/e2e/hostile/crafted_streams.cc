#include "e2e/hostile/crafted_streams.h"

#include <vector>

#include "support/sample_data.h"

namespace e2e {

void BitWriter::Put(uint32_t value, int count) {
  for (int i = 0; i < count; ++i, ++bits_) {
    if (bits_ % 8 == 0) bytes_.push_back('\0');
    if (value >> i & 1)
      bytes_.back() = static_cast<char>(bytes_.back() | 1 << (bits_ % 8));
  }
}

void BitWriter::PutCode(uint32_t code, int count) {
  for (int i = count - 1; i >= 0; --i) Put(code >> i & 1, 1);
}

std::string BitWriter::Bytes() const { return bytes_; }

std::string ShrunkRun(char byte, uint32_t run_codes, std::string* content) {
  ShrunkWriter writer;
  writer.Code(static_cast<unsigned char>(byte));
  *content = std::string(1, byte);
  uint32_t width = 9;
  for (uint32_t k = 1; k <= run_codes; ++k) {
    const uint32_t code = 256 + k;
    if (code >> width != 0) {
      writer.Widen();
      ++width;
    }
    writer.Code(code);
    content->append(k + 1, byte);
  }
  return writer.Bytes();
}

std::string UniformTree64() {
  // One count byte (four description bytes follow), then four times sixteen
  // symbols of six bits.
  return "\x03\xF5\xF5\xF5\xF5";
}

ImplodedWriter::ImplodedWriter(bool literal_tree)
    : literal_tree_(literal_tree) {
  std::string trees;
  if (literal_tree) {
    // Sixteen description bytes of sixteen 8-bit codes each.
    trees += '\x0F';
    trees += std::string(16, '\xF7');
  }
  trees += UniformTree64() + UniformTree64();
  for (char c : trees) bits_.Put(static_cast<unsigned char>(c), 8);
}

void ImplodedWriter::Literal(uint8_t byte) {
  bits_.Put(1, 1);
  if (literal_tree_) {
    bits_.PutCode(255u - byte, 8);
  } else {
    bits_.Put(byte, 8);
  }
}

void ImplodedWriter::Match(uint32_t distance, uint32_t length) {
  const uint32_t minimum = literal_tree_ ? 3 : 2;
  bits_.Put(0, 1);
  const uint32_t back = distance - 1;
  bits_.Put(back & 0x3F, 6);
  bits_.PutCode(63 - (back >> 6), 6);
  if (length - minimum >= 63) {
    bits_.PutCode(0, 6);  // symbol 63: an extra length byte follows
    bits_.Put(length - minimum - 63, 8);
  } else {
    bits_.PutCode(63 - (length - minimum), 6);
  }
}

std::string Noise(uint32_t seed, size_t count) {
  const std::vector<uint8_t> bytes = test_support::RandomBytes(count, seed);
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace e2e

// Fuzz target of the imploded decoder: any bytes as an entry's compressed
// data. The first byte picks the flags and the work buffer size, the next
// two the expected size (in 64-byte steps); the rest is the data. Checks
// what must hold for every input: the decoder ends, every piece but the
// last is exactly S bytes, the output never exceeds the expected size, and
// the entry decoded again, with the trees, tables and history that the
// first decoding left behind, gives the same result and the same bytes.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "decompress/explode.h"

namespace {

class Source final : public decompress::CompressedSource {
 public:
  Source(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint32_t Read(uint8_t* buffer, uint32_t count) override {
    const size_t n = count < size_ - at_ ? count : size_ - at_;
    memcpy(buffer, data_ + at_, n);
    at_ += n;
    return static_cast<uint32_t>(n);
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

class Sink final : public decompress::OutputSink {
 public:
  explicit Sink(uint32_t size) : size_(size) {}
  void Write(const uint8_t* block, uint32_t length) override {
    if (finished_ || length > size_) abort();
    if (length < size_) finished_ = true;
    total_ += length;
    for (uint32_t i = 0; i < length; ++i) {
      hash_ = (hash_ ^ block[i]) * 0x100000001B3ull;
    }
  }
  bool finished() const { return finished_; }
  uint64_t total() const { return total_; }
  uint64_t hash() const { return hash_; }

 private:
  uint32_t size_;
  bool finished_ = false;
  uint64_t total_ = 0;
  uint64_t hash_ = 0xCBF29CE484222325ull;
};

uint8_t g_input[decompress::kMaxWorkBufferSize];
uint8_t g_window[decompress::kMaxWorkBufferSize];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const uint16_t flags = static_cast<uint16_t>((data[0] & 3) << 1);
  const uint32_t work_size =
      decompress::kMinWorkBufferSize + 2048 * ((data[0] >> 2) % 30);
  const uint32_t expected = (uint32_t{data[1]} | uint32_t{data[2]} << 8) * 64;
  const decompress::WorkBuffers buffers = {g_input, g_window, work_size};
  Source source(data + 3, size - 3);
  Sink sink(work_size);
  const decompress::ExplodeResult result = decompress::ExplodeEntry(
      source, sink, buffers, flags, static_cast<uint32_t>(size - 3), expected);
  if (result == decompress::ExplodeResult::kDecoded) {
    if (!sink.finished() || sink.total() > expected) abort();
  } else if (sink.total() != 0 || sink.finished()) {
    abort();  // a bad tree emits and flushes nothing
  }
  Source again_source(data + 3, size - 3);
  Sink again(work_size);
  if (decompress::ExplodeEntry(again_source, again, buffers, flags,
                               static_cast<uint32_t>(size - 3),
                               expected) != result ||
      again.total() != sink.total() || again.hash() != sink.hash()) {
    abort();
  }
  return 0;
}

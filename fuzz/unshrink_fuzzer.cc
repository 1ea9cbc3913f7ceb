// Fuzz target of the shrunk decoder: any bytes as an entry's compressed
// data. The first byte picks the work buffer size; the rest is the data.
// Checks what must hold for every input: the decoder ends, every piece but
// the last is exactly S bytes, and the code table is clear afterwards.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "decompress/unshrink.h"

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
    if (length != 0) checksum_ += block[0] + block[length - 1];
  }
  bool finished() const { return finished_; }

 private:
  uint32_t size_;
  bool finished_ = false;
  uint32_t checksum_ = 0;
};

uint8_t g_input[decompress::kMaxWorkBufferSize];
uint8_t g_window[decompress::kMaxWorkBufferSize];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint32_t work_size =
      decompress::kMinWorkBufferSize + 2048 * (data[0] % 30);
  Source source(data + 1, size - 1);
  Sink sink(work_size);
  const decompress::WorkBuffers buffers = {g_input, g_window, work_size};
  (void)decompress::Unshrink(source, sink, buffers,
                             static_cast<uint32_t>(size - 1), 0);
  decompress::FinishUnshrink();
  if (!sink.finished() || !decompress::internal::CodeTableIsClear()) abort();
  return 0;
}

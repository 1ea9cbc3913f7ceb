// The two ends of a decoder for its fuzz targets: the compressed data served
// from the fuzzer's bytes, and a sink that holds the decoder to the piece
// sizes (every piece but the last exactly S bytes) and keeps the output's
// CRC-32, so that two decodings can be compared without keeping either
// (fuzzed streams can expand to hundreds of megabytes).
#ifndef VORDEX_FUZZ_DECODER_IO_H_
#define VORDEX_FUZZ_DECODER_IO_H_

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "decompress/decompress_io.h"
#include "zip/crc32.h"

namespace fuzz {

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
  explicit Sink(uint32_t size) : size_(size) {
    static const bool crc_table_built = (zip::BuildCrcTable(), true);
    (void)crc_table_built;
  }
  void Write(const uint8_t* block, uint32_t length) override {
    if (finished_ || length > size_) abort();
    if (length < size_) finished_ = true;
    total_ += length;
    crc_ = zip::UpdateCrc(crc_, block, length);
  }
  bool finished() const { return finished_; }
  uint64_t total() const { return total_; }
  bool SameOutput(const Sink& other) const {
    return finished_ == other.finished_ && total_ == other.total_ &&
           crc_ == other.crc_;
  }

 private:
  uint32_t size_;
  bool finished_ = false;
  uint64_t total_ = 0;
  uint32_t crc_ = zip::kCrcPreset;
};

}  // namespace fuzz

#endif  // VORDEX_FUZZ_DECODER_IO_H_

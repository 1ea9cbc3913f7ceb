// The byte sinks the encoders write to, and the bit writer both compressed
// formats share: bits go out least significant first, the first bit of a value
// in the lowest bit, which is how the shrunk and imploded decoders take them.
#ifndef VORDEX_COMPRESS_BIT_WRITER_H_
#define VORDEX_COMPRESS_BIT_WRITER_H_

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace compress {

class ByteSink {
 public:
  // False when the bytes could not be written; the writer stops using the sink.
  virtual bool Write(const uint8_t* data, size_t size) = 0;

 protected:
  ~ByteSink() = default;
};

class VectorSink final : public ByteSink {
 public:
  bool Write(const uint8_t* data, size_t size) override {
    bytes.insert(bytes.end(), data, data + size);
    return true;
  }
  std::vector<uint8_t> bytes;
};

// Collects bits into a 64-bit accumulator and hands the sink whole blocks. A
// writer without a sink only counts, which is how the encoders measure a
// method before choosing it.
class BitWriter {
 public:
  explicit BitWriter(ByteSink* sink) : sink_(sink) {}
  BitWriter(const BitWriter&) = delete;
  BitWriter& operator=(const BitWriter&) = delete;

  // Appends the low `count` bits of `value`, count 0 to 32.
  void Put(uint32_t value, int count) {
    accumulator_ |= static_cast<uint64_t>(value) << filled_;
    filled_ += count;
    bit_count_ += static_cast<uint64_t>(count);
    if (filled_ >= 32) {
      if (sink_ != nullptr) {
        for (int i = 0; i < 4; ++i)
          buffer_[used_++] = static_cast<uint8_t>(accumulator_ >> (8 * i));
        if (used_ > sizeof(buffer_) - 4) Drain();
      }
      accumulator_ >>= 32;
      filled_ -= 32;
    }
  }
  // Whole bytes, for data that is byte aligned by construction.
  void PutBytes(const uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; ++i) Put(data[i], 8);
  }
  // Pads the last byte with zero bits and passes everything on. Returns false
  // when the sink refused a write at any time.
  [[nodiscard]] bool Finish() {
    int pad = (8 - filled_ % 8) % 8;
    if (pad) Put(0, pad);
    if (sink_ != nullptr) {
      while (filled_ > 0) {
        buffer_[used_++] = static_cast<uint8_t>(accumulator_);
        accumulator_ >>= 8;
        filled_ -= 8;
        if (used_ == sizeof(buffer_)) Drain();
      }
      Drain();
    }
    filled_ = 0;
    accumulator_ = 0;
    return ok_;
  }
  uint64_t bit_count() const { return bit_count_; }
  bool counting_only() const { return sink_ == nullptr; }

 private:
  void Drain() {
    if (used_ > 0 && ok_) ok_ = sink_->Write(buffer_, used_);
    used_ = 0;
  }

  ByteSink* sink_;
  uint64_t accumulator_ = 0;
  int filled_ = 0;
  uint64_t bit_count_ = 0;
  size_t used_ = 0;
  bool ok_ = true;
  uint8_t buffer_[1 << 16];
};

}  // namespace compress

#endif  // VORDEX_COMPRESS_BIT_WRITER_H_

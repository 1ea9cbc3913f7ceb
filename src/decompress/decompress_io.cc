// Compressed input in blocks of one archive read, and the output pieces of S
// bytes. See decompress_io.h for the contract.
#include "decompress/decompress_io.h"

#include <string.h>

namespace decompress {

namespace {
DecompressIo g_io;
}  // namespace

DecompressIo& TheDecompressIo() { return g_io; }

void DecompressIo::Start(CompressedSource& source, OutputSink& sink,
                         const WorkBuffers& buffers, uint32_t compressed_size,
                         uint32_t uncompressed_size) {
  source_ = &source;
  sink_ = &sink;
  input_ = buffers.input;
  window_ = buffers.window;
  size_ = buffers.size;
  compressed_left_ = compressed_size;
  staged_position_ = buffers.input;
  staged_end_ = buffers.input;
  input_ended_ = false;
  single_byte_tail_ = false;
  window_fill_ = 0;
  emitted_ = 0;
  expected_size_ = uncompressed_size;
}

uint32_t DecompressIo::RefillStaging() {
  if (input_ended_) return 0;
  if (compressed_left_ == 0) {
    input_ended_ = true;
    return 0;
  }
  const uint32_t wanted = compressed_left_ < size_ ? compressed_left_ : size_;
  uint32_t got = source_->Read(input_, wanted);
  if (got > wanted) got = wanted;  // a source that claims more than it may
  if (got == 0) {
    input_ended_ = true;
    return 0;
  }
  compressed_left_ -= got;
  staged_position_ = input_;
  staged_end_ = input_ + got;
  single_byte_tail_ = got % kStagingSize == 1;
  return got;
}

void DecompressIo::WriteWindow(const uint8_t* source, uint32_t count) {
  if (window_fill_ != 0) {
    const uint32_t room = size_ - window_fill_;
    const uint32_t part = count < room ? count : room;
    memcpy(window_ + window_fill_, source, part);
    window_fill_ += part;
    source += part;
    count -= part;
    if (window_fill_ < size_) return;
    sink_->Write(window_, size_);
    window_fill_ = 0;
  }
  // Whole pieces go to the sink from where they lie; copying them through
  // the window first would change nothing the sink can see.
  while (count >= size_) {
    sink_->Write(source, size_);
    source += size_;
    count -= size_;
  }
  if (count != 0) memcpy(window_, source, count);
  window_fill_ = count;
}

void DecompressIo::FlushWindow() { sink_->Write(window_, window_fill_); }

void DecompressIo::EmitLimited(const uint8_t* fresh, uint32_t count) {
  const uint32_t left = expected_size_ - emitted_;
  if (count > left) count = left;
  emitted_ += count;
  WriteWindow(fresh, count);
}

void DecompressIo::EmitLast(const uint8_t* fresh, uint32_t count) {
  if (window_fill_ != 0) {
    EmitLimited(fresh, count);
    FlushWindow();
    return;
  }
  const uint32_t left = expected_size_ - emitted_;
  if (count > left) count = left;
  emitted_ += count;
  for (; count >= size_; fresh += size_, count -= size_) {
    sink_->Write(fresh, size_);
  }
  sink_->Write(fresh, count);
}

}  // namespace decompress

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

#include "decoder_io.h"
#include "decompress/explode.h"

namespace {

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
  const uint32_t compressed = static_cast<uint32_t>(size - 3);
  fuzz::Source source(data + 3, compressed);
  fuzz::Sink sink(work_size);
  const decompress::ExplodeResult result = decompress::ExplodeEntry(
      source, sink, buffers, flags, compressed, expected);
  if (result == decompress::ExplodeResult::kDecoded) {
    if (!sink.finished() || sink.total() > expected) abort();
  } else if (sink.total() != 0 || sink.finished()) {
    abort();  // a bad tree emits and flushes nothing
  }
  fuzz::Source again_source(data + 3, compressed);
  fuzz::Sink again(work_size);
  if (decompress::ExplodeEntry(again_source, again, buffers, flags, compressed,
                               expected) != result ||
      !again.SameOutput(sink)) {
    abort();
  }
  return 0;
}

// Fuzz target of the shrunk decoder: any bytes as an entry's compressed
// data. The first byte picks the work buffer size; the rest is the data.
// Checks what must hold for every input: the decoder ends, every piece but
// the last is exactly S bytes, the code table is clear afterwards, and the
// entry decoded again gives the same result and the same bytes (nothing of
// the first decoding carries over).
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "decoder_io.h"
#include "decompress/unshrink.h"

namespace {

uint8_t g_input[decompress::kMaxWorkBufferSize];
uint8_t g_window[decompress::kMaxWorkBufferSize];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint32_t work_size =
      decompress::kMinWorkBufferSize + 2048 * (data[0] % 30);
  const decompress::WorkBuffers buffers = {g_input, g_window, work_size};
  const uint32_t compressed = static_cast<uint32_t>(size - 1);
  decompress::UnshrinkResult results[2];
  fuzz::Sink sinks[2] = {fuzz::Sink(work_size), fuzz::Sink(work_size)};
  for (int round = 0; round < 2; ++round) {
    fuzz::Source source(data + 1, compressed);
    results[round] = decompress::Unshrink(source, sinks[round], buffers,
                                          compressed, UINT32_MAX);
    decompress::FinishUnshrink();
    if (!sinks[round].finished() || !decompress::internal::CodeTableIsClear()) {
      abort();
    }
  }
  if (results[0] != results[1] || !sinks[0].SameOutput(sinks[1])) abort();
  return 0;
}

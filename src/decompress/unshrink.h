// Placeholder until the decoders land; replaced by the real interface.
#pragma once
#include "decompress/decompress_io.h"
namespace decompress {
enum class UnshrinkResult { kEndOfData = 0, kInvalidData = 1 };
inline UnshrinkResult Unshrink(CompressedSource&, OutputSink&, const WorkBuffers&, uint32_t, uint32_t) { return UnshrinkResult::kInvalidData; }
inline void FinishUnshrink() {}
}

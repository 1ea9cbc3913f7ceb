// Placeholder until the decoders land; replaced by the real interface.
#pragma once
#include "decompress/decompress_io.h"
namespace decompress {
enum class ExplodeResult { kDecoded, kBadLiteralTree, kBadLengthOrDistanceTree };
inline ExplodeResult ExplodeEntry(CompressedSource&, OutputSink&, const WorkBuffers&, uint16_t, uint32_t, uint32_t) { return ExplodeResult::kBadLiteralTree; }
}

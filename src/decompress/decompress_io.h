// The input and output shared by the shrunk and imploded decoders: compressed
// bytes come from the archive in reads of up to S bytes into the input buffer
// and are handed to the decoders at most 2,048 at a time; decoded bytes are
// gathered in the output window and passed to the sink in pieces of exactly S
// bytes, then one final piece of 0 to S - 1 bytes.
#ifndef VORDEX_DECOMPRESS_DECOMPRESS_IO_H_
#define VORDEX_DECOMPRESS_DECOMPRESS_IO_H_

#include <stddef.h>
#include <stdint.h>

namespace decompress {

// Where compressed bytes come from: the archive at its current position.
class CompressedSource {
 public:
  // Up to `count` bytes into `buffer`; the number read, 0 at the end of the
  // file or on a failed read.
  virtual uint32_t Read(uint8_t* buffer, uint32_t count) = 0;

 protected:
  ~CompressedSource() = default;
};

// Where decoded bytes go: the output sink, which folds them into the CRC and
// writes, shows or drops them. It may end the process (a full disk).
class OutputSink {
 public:
  virtual void Write(const uint8_t* block, uint32_t length) = 0;

 protected:
  ~OutputSink() = default;
};

inline constexpr uint32_t kStagingSize = 2048;

// The two work buffers of equal size S (a multiple of 2,048 from 4,096 to
// 63,488), owned by the caller and kept for the whole run.
struct WorkBuffers {
  uint8_t* input;   // the InputBuffer
  uint8_t* window;  // the OutputWindow
  uint32_t size;    // S
};

}  // namespace decompress

#endif  // VORDEX_DECOMPRESS_DECOMPRESS_IO_H_

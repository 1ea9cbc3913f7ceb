// The input and output shared by the shrunk and imploded decoders: compressed
// bytes come from the archive in reads of up to S bytes into the input buffer
// and are decoded from there in place; decoded bytes reach the sink in pieces
// of exactly S bytes, then one final piece of 0 to S - 1 bytes.
//
// The decoders keep their own output buffers (the unshrink output and the
// explode history) and hand finished bytes to WriteWindow, which passes whole
// pieces to the sink straight from those buffers and gathers only a partial
// piece in the output window. The sink therefore sees the same sequence of
// piece sizes and bytes as if every byte had gone through the window.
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

inline constexpr uint32_t kMinWorkBufferSize = 4096;
inline constexpr uint32_t kMaxWorkBufferSize = 63488;

// The state of one entry's compressed input and decoded output. There is one
// instance (TheDecompressIo), set up by each decoder with Start.
//
// Input: the staged bytes are the unread rest of the last archive read,
// [staged_position_, staged_end_), read in place. Each archive read takes
// min(S, compressed left) bytes; a read that returns nothing ends the input
// for good, even when compressed left is not 0.
struct DecompressIo {
  CompressedSource* source_ = nullptr;
  OutputSink* sink_ = nullptr;
  uint8_t* input_ = nullptr;
  uint8_t* window_ = nullptr;
  uint32_t size_ = 0;  // S, of both work buffers
  uint32_t compressed_left_ = 0;
  const uint8_t* staged_position_ = nullptr;
  const uint8_t* staged_end_ = nullptr;
  bool input_ended_ = false;
  // The last archive read came to 1 more than a multiple of 2,048 bytes, so
  // its final byte stands alone in a piece of one. The shrunk bit reader
  // needs to know: a code that must take two new bytes and finds a piece of
  // one ends the data there.
  bool single_byte_tail_ = false;
  uint32_t window_fill_ = 0;
  uint32_t emitted_ = 0;        // bytes EmitLimited has let through
  uint32_t expected_size_ = 0;  // the entry's uncompressed size

  // Sets up a new entry: nothing staged, an empty window, nothing emitted.
  // The archive is at the entry's first data byte.
  void Start(CompressedSource& source, OutputSink& sink,
             const WorkBuffers& buffers, uint32_t compressed_size,
             uint32_t uncompressed_size);

  // Reads the next block of compressed data; called only once the staged
  // bytes are used up. Returns the count now staged, 0 when the data is
  // exhausted (and every later call returns 0 without reading).
  uint32_t RefillStaging();

  // The next compressed byte, or -1 once the data is exhausted.
  int NextInputByte() {
    if (staged_position_ == staged_end_ && RefillStaging() == 0) return -1;
    return *staged_position_++;
  }

  // Appends `count` decoded bytes to the output: every piece of S bytes that
  // completes goes to the sink at once.
  void WriteWindow(const uint8_t* source, uint32_t count);
  // Passes the bytes gathered in the window (0 to S - 1) to the sink: the
  // entry's final piece.
  void FlushWindow();
  // WriteWindow, cut so that the entry's output never exceeds the expected
  // size: bytes past it are dropped.
  void EmitLimited(const uint8_t* fresh, uint32_t count);
  // EmitLimited, then FlushWindow: the entry's last bytes. While the window
  // holds nothing they reach the sink from where they lie, the final piece
  // too, so that a small entry is not copied once more on its way out.
  void EmitLast(const uint8_t* fresh, uint32_t count);
};

// The single instance, of static lifetime.
DecompressIo& TheDecompressIo();

}  // namespace decompress

#endif  // VORDEX_DECOMPRESS_DECOMPRESS_IO_H_

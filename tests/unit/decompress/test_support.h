// Helpers shared by the decoder tests: an in-memory archive source and a
// sink that records its pieces, a bit writer for crafting streams, a reader
// of plain ZIP files, and SHA-256 for checking fixtures against digests
// computed elsewhere.
#ifndef VORDEX_TESTS_UNIT_DECOMPRESS_TEST_SUPPORT_H_
#define VORDEX_TESTS_UNIT_DECOMPRESS_TEST_SUPPORT_H_

#include <stdint.h>

#include <string>
#include <vector>

#include "decompress/decompress_io.h"
#include "support/fixtures.h"

namespace decompress_test {

using Bytes = std::vector<uint8_t>;

// Serves `data` like the archive would. Every read is recorded; a read may
// be shortened (`short_reads`: the n-th read returns at most the given count)
// to model a cut or failing archive.
class MemorySource final : public decompress::CompressedSource {
 public:
  explicit MemorySource(Bytes data) : data_(std::move(data)) {}
  uint32_t Read(uint8_t* buffer, uint32_t count) override;

  std::vector<uint32_t> requests;  // counts asked for
  std::vector<uint32_t> delivered;
  // read number -> at most this many bytes
  std::vector<std::pair<size_t, uint32_t>> short_reads;

 private:
  Bytes data_;
  size_t position_ = 0;
};

class RecordingSink final : public decompress::OutputSink {
 public:
  void Write(const uint8_t* block, uint32_t length) override {
    pieces.push_back(length);
    bytes.insert(bytes.end(), block, block + length);
  }
  std::vector<uint32_t> pieces;
  Bytes bytes;
};

// The work buffers, allocated so that their ends meet unreadable pages:
// a read or write past either buffer faults at once.
class GuardedBuffers {
 public:
  explicit GuardedBuffers(uint32_t size = decompress::kMaxWorkBufferSize);
  ~GuardedBuffers();
  GuardedBuffers(const GuardedBuffers&) = delete;
  GuardedBuffers& operator=(const GuardedBuffers&) = delete;
  const decompress::WorkBuffers& buffers() const { return buffers_; }

 private:
  void* input_area_ = nullptr;
  void* window_area_ = nullptr;
  size_t area_size_ = 0;
  decompress::WorkBuffers buffers_{};
};

// Writes bits least significant first, as both methods read them.
class BitWriter {
 public:
  // The low `width` bits of `value`, its bit 0 first.
  BitWriter& Put(uint32_t value, uint32_t width);
  // A code given as sent, first bit first, of `length` bits (the form the
  // tree code assignment produces after bit reversal).
  BitWriter& PutByte(uint8_t byte) { return Put(byte, 8); }
  // Pads the last byte with zero bits.
  Bytes Finish() const;
  size_t bit_count() const { return bit_count_; }

 private:
  Bytes bytes_;
  size_t bit_count_ = 0;
};

// The decoded output and sink pieces of one entry, and the result.
struct Decoded {
  int result = -1;  // the decoder's result as a number
  Bytes bytes;
  std::vector<uint32_t> pieces;
  std::vector<uint32_t> reads;
};

Decoded RunUnshrink(const Bytes& data, uint32_t work_size = 63488,
                    bool step_by_step = false);
Decoded RunExplode(const Bytes& data, uint16_t flags, uint32_t uncompressed,
                   uint32_t work_size = 63488);

// A stored entry of a plain ZIP file, found through its central header.
struct ZipMember {
  std::string name;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint32_t crc32 = 0;
  uint32_t uncompressed_size = 0;
  Bytes data;  // the compressed bytes
};
std::vector<ZipMember> ReadZip(const std::string& path);
// A one-entry ZIP around `data`, for the independent decoders.
Bytes MakeZip(const std::string& name, uint16_t method, uint16_t flags,
              const Bytes& data, const Bytes& content);

// The decoders that nobody here wrote, run as programs: each extracts a ZIP
// file's one entry to its standard output.
struct IndependentDecoder {
  const char* program;
  const char* extract_to_stdout;  // the arguments before the archive path
};
// Those of them that are installed.
std::vector<const IndependentDecoder*> InstalledIndependentDecoders();
// What `decoder` extracts from the ZIP file at `zip_path`; false when it
// fails or reports an error.
bool ExtractWith(const IndependentDecoder& decoder, const std::string& zip_path,
                 Bytes* out);

Bytes ReadFile(const std::string& path);
std::string Sha256Hex(const Bytes& data);
uint32_t Crc32(const Bytes& data);
using test_support::FixturePath;

// One row of the fixtures README's table: an entry and what it decodes to.
struct FixtureRow {
  std::string archive, entry;
  uint32_t crc = 0;
  uint32_t size = 0;
  std::string sha_prefix;  // the first 16 hex digits of its SHA-256
};
// The rows of that table, read from the README itself, so that a new row is
// tested without touching the tests.
std::vector<FixtureRow> ReadFixtureTable();

}  // namespace decompress_test

#endif  // VORDEX_TESTS_UNIT_DECOMPRESS_TEST_SUPPORT_H_

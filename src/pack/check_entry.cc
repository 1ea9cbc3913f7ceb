/*
 * Decodes one archive entry and compares the size and CRC-32 of the result with the entry's
 * record. Stored and deflated data is pulled through a byte source, with an inflater on top of the
 * slice for the latter; other methods go to the decompress decoders, fed by SourceReader and
 * drained by MeasuringSink. Both routes add into one Measured, which is judged only once reading
 * and decoding have succeeded.
 */
#include "pack/check_entry.h"

#include <exception>
#include <memory>
#include <vector>

#include "decompress/decompress_io.h"
#include "decompress/explode.h"
#include "decompress/unshrink.h"
#include "pack/byte_source.h"
#include "pack/shown.h"
#include "zip/crc32.h"
#include "zip/zip_format.h"

namespace pack {
namespace {

constexpr uint32_t kWorkBufferSize = 32768;
// Input and window buffers both have this size, so a change that breaks the decoders' limits or
// the staging multiple stops the build.
static_assert(kWorkBufferSize % decompress::kStagingSize == 0 &&
              kWorkBufferSize >= decompress::kMinWorkBufferSize &&
              kWorkBufferSize <= decompress::kMaxWorkBufferSize);

// What decoding produced: its size and CRC-32, never the bytes themselves.
struct Measured {
  uint64_t size = 0;
  // Holds the running value, not yet inverted; CheckEntryData inverts it once at the end.
  uint32_t crc = zip::kCrcPreset;
  void Add(const uint8_t* data, size_t length) {
    size += length;
    crc = zip::UpdateCrc(crc, data, length);
  }
};

// The decoders are the stub's, built without a way to unwind: what a read
// throws (a message that finds no memory) is held here and thrown again
// once they have returned.
class SourceReader final : public decompress::CompressedSource {
 public:
  explicit SourceReader(ByteSource& source) : source_(source) {}
  // Returns 0 both at the end and on failure, so the caller must ask failed() afterwards to tell
  // them apart. After a failure the source is not read again.
  uint32_t Read(uint8_t* buffer, uint32_t count) override {
    size_t got = 0;
    try {
      if (failed_ || !source_.Read(buffer, count, &got)) {
        failed_ = true;
        return 0;
      }
    } catch (...) {
      failure_ = std::current_exception();
      failed_ = true;
      return 0;
    }
    return static_cast<uint32_t>(got);
  }
  bool failed() const { return failed_; }
  void ThrowFailure() const {
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  ByteSource& source_;
  bool failed_ = false;
  std::exception_ptr failure_;
};

class MeasuringSink final : public decompress::OutputSink {
 public:
  explicit MeasuringSink(Measured* measured) : measured_(measured) {}
  void Write(const uint8_t* block, uint32_t length) override {
    measured_->Add(block, length);
  }

 private:
  Measured* measured_;
};

// Reads `source` to its end, or to one byte past `limit`, which is enough
// to know the size is wrong.
bool ReadThrough(ByteSource& source, uint64_t limit, Measured* measured,
                 std::string* reason) {
  std::vector<uint8_t> buffer(1 << 16);
  for (;;) {
    size_t got;
    if (!source.Read(buffer.data(), buffer.size(), &got))
      return (*reason = source.error(), false);
    if (got == 0) return true;
    measured->Add(buffer.data(), got);
    // Passing the limit is not an error here: the size comparison in CheckEntryData rejects it.
    // The test comes after a whole block, so the size can overshoot by up to 65536 bytes, but an
    // entry that inflates far beyond its stated size is not read to its end. Reaching the limit
    // exactly still leads to another read, which finds surplus data or the true end.
    if (measured->size > limit) return true;
  }
}

bool Decode(ByteSource& source, const zip::EntryRecord& record,
            Measured* measured, std::string* reason) {
  decompress::WorkBuffers buffers;
  std::vector<uint8_t> input(kWorkBufferSize), window(kWorkBufferSize);
  buffers.input = input.data();
  buffers.window = window.data();
  buffers.size = kWorkBufferSize;
  SourceReader reader(source);
  MeasuringSink sink(measured);
  bool decoded;
  // Stored and deflated entries never get here, and whatever is not shrunk is taken as imploded.
  if (record.method == zip::kMethodShrunk) {
    decoded = decompress::Unshrink(reader, sink, buffers, record.compressedSize,
                                   record.uncompressedSize) ==
              decompress::UnshrinkResult::kEndOfData;
    decompress::FinishUnshrink();
    if (!decoded) *reason = "its shrunk data is damaged";
  } else {
    decoded = decompress::ExplodeEntry(reader, sink, buffers, record.flags,
                                       record.compressedSize,
                                       record.uncompressedSize) ==
              decompress::ExplodeResult::kDecoded;
    if (!decoded) *reason = "its imploded data has a bad tree";
  }
  // Must come after the decoders have returned, and before the checks below, so that a held
  // exception is not turned into an ordinary error message.
  reader.ThrowFailure();
  // A failed read looks like the end of input to a decoder, which may then blame the data. The
  // source's own message therefore replaces the decoder's reason, and overrules even a decoder
  // that reported success.
  if (reader.failed()) return (*reason = source.error(), false);
  return decoded;
}

}  // namespace

bool CheckEntryData(const std::string& path, const ArchiveEntry& entry,
                    std::string* error) {
  const zip::EntryRecord& record = entry.record;
  std::string who = Shown(path) + ": entry " + Shown(entry.name);
  std::unique_ptr<ByteSource> source =
      SliceSource(path, entry.data_offset, record.compressedSize);
  if (record.method == zip::kMethodDeflated)
    source = InflateSource(std::move(source));
  if (!source->Open()) return (*error = source->error(), false);
  Measured measured;
  std::string reason;
  bool read =
      record.method == zip::kMethodStored ||
              record.method == zip::kMethodDeflated
          ? ReadThrough(*source, record.uncompressedSize, &measured, &reason)
          : Decode(*source, record, &measured, &reason);
  source->Close();
  if (!read) return (*error = who + ": " + reason, false);
  // Size is checked before the CRC because ReadThrough may have stopped early, leaving a CRC of
  // only part of the data. For the same reason a surplus is reported without a count: with 100
  // bytes stated, 80 decoded gives "80 bytes, not the 100 bytes", while 150 gives "more than the
  // 100 bytes".
  if (measured.size != record.uncompressedSize) {
    *error = who + ": its data holds " +
             (measured.size > record.uncompressedSize
                  ? "more than"
                  : std::to_string(measured.size) + " bytes, not") +
             " the " + std::to_string(record.uncompressedSize) +
             " bytes its header states; the archive is damaged";
    return false;
  }
  if (~measured.crc != record.crc32) {
    *error = who + ": its data fails the CRC check; the archive is damaged";
    return false;
  }
  return true;
}

}  // namespace pack

// Writes the archive part of a self-extracting file: local headers with their
// data, the central directory and the end record, every position absolute in
// the whole file (the stub in front included). Sizes and CRCs are known
// before an entry's data is written, so nothing is patched afterwards.
#ifndef VORDEX_PACK_ZIP_WRITER_H_
#define VORDEX_PACK_ZIP_WRITER_H_

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "compress/bit_writer.h"
#include "pack/output_file.h"
#include "zip/zip_format.h"

namespace pack {

inline constexpr uint64_t kMaxEntrySize = zip::kMaxField32;
inline constexpr size_t kMaxEntries = zip::kMaxField16;
inline constexpr size_t kMaxCommentSize = zip::kMaxField16;

// What the local and the central header of an entry say; both are written
// from it.
struct EntryHeader {
  std::string name;
  uint16_t version_made_by =
      zip::VersionMadeBy(zip::kHostDos, zip::kVersionBase);
  uint16_t version_needed = zip::kVersionBase;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint16_t mod_time = 0;
  uint16_t mod_date = 0;
  uint32_t crc32 = 0;
  uint64_t compressed_size = 0;
  uint64_t uncompressed_size = 0;
  uint32_t external_attributes = 0;
};

class ArchiveWriter final : public compress::ByteSink {
 public:
  explicit ArchiveWriter(OutputFile* file) : file_(file) {}

  // Bytes in front of the archive (the stub). Only before the first entry.
  [[nodiscard]] bool WritePrefix(const uint8_t* data, size_t size);
  // Writes the local header. False (with error()) when the entry would not
  // fit the format: the file past 4 GiB, a name longer than 65,535 bytes.
  [[nodiscard]] bool BeginEntry(const EntryHeader& header);
  // The entry's data goes through Write (as a ByteSink) between BeginEntry
  // and EndEntry; EndEntry checks that exactly the announced size came.
  bool Write(const uint8_t* data, size_t size) override;
  [[nodiscard]] bool EndEntry();
  // Central directory and end record.
  [[nodiscard]] bool Finish(const std::vector<uint8_t>& comment);

  uint64_t position() const { return position_; }
  uint64_t archive_start() const { return archive_start_; }
  size_t entry_count() const { return entries_.size(); }
  const std::string& error() const { return error_; }

 private:
  bool Put(const std::vector<uint8_t>& bytes);
  bool PutHeader(zip::SignatureKind kind, const void* fields, size_t size,
                 const uint8_t* trailing, size_t trailing_size);
  bool Fail(const std::string& message);

  OutputFile* file_;
  uint64_t position_ = 0;
  uint64_t archive_start_ = 0;
  uint64_t entry_data_written_ = 0;
  struct Written {
    EntryHeader header;
    uint64_t local_offset;
  };
  std::vector<Written> entries_;
  std::string error_;
};

}  // namespace pack

#endif  // VORDEX_PACK_ZIP_WRITER_H_

/*
 * Lays out a ZIP archive front to back without seeking, with position_ counting the bytes written
 * so that it can serve as the offset of whatever comes next. BeginEntry tests the format's limits,
 * keeps the header and its offset in entries_ and writes the local header; Write then passes the
 * data on and tallies it, and EndEntry holds the tally against the announced size. Finish goes
 * through entries_ once more for the central directory and closes with the end record. A failed
 * step returns false and leaves its message in error_.
 */
#include "pack/zip_writer.h"

#include <string.h>

#include "pack/shown.h"
#include "zip/entry_record.h"

namespace pack {
namespace {

// The narrowing casts lose nothing: BeginEntry has refused longer names, larger sizes and
// positions past the 32-bit limit before it calls this, and Finish passes only entries that
// BeginEntry let through.
zip::EntryRecord CentralFields(const EntryHeader& header,
                               uint64_t local_offset) {
  // Zeroed first, so a field not set below goes into the file as zero.
  zip::EntryRecord fields = {};
  fields.versionMadeBy = header.version_made_by;
  fields.versionNeeded = header.version_needed;
  fields.flags = header.flags;
  fields.method = header.method;
  fields.modTime = header.mod_time;
  fields.modDate = header.mod_date;
  fields.crc32 = header.crc32;
  fields.compressedSize = static_cast<uint32_t>(header.compressed_size);
  fields.uncompressedSize = static_cast<uint32_t>(header.uncompressed_size);
  fields.nameLength = static_cast<uint16_t>(header.name.size());
  fields.externalAttributes = header.external_attributes;
  fields.localHeaderOffset = static_cast<uint32_t>(local_offset);
  return fields;
}

// The local header repeats what the central one says of the data.
zip::LocalFields LocalFieldsOf(const zip::EntryRecord& central) {
  zip::LocalFields fields = {};
  fields.versionNeeded = central.versionNeeded;
  fields.flags = central.flags;
  fields.method = central.method;
  fields.modTime = central.modTime;
  fields.modDate = central.modDate;
  fields.crc32 = central.crc32;
  fields.compressedSize = central.compressedSize;
  fields.uncompressedSize = central.uncompressedSize;
  fields.nameLength = central.nameLength;
  return fields;
}

const uint8_t* Bytes(const std::string& text) {
  return reinterpret_cast<const uint8_t*>(text.data());
}

}  // namespace

bool ArchiveWriter::Fail(const std::string& message) {
  // The first message stays, since later failures may only follow from it. EndEntry also reads a
  // non-empty error_ as the sign that something failed earlier.
  if (error_.empty()) error_ = message;
  return false;
}

bool ArchiveWriter::Put(const std::vector<uint8_t>& bytes) {
  if (!file_->Write(bytes.data(), bytes.size())) return Fail(file_->error());
  position_ += bytes.size();
  return true;
}

// Every header is its signature, its fixed fields as they lie in the file,
// and the bytes that follow them (a name, or the archive comment).
bool ArchiveWriter::PutHeader(zip::SignatureKind kind, const void* fields,
                              size_t size, const uint8_t* trailing,
                              size_t trailing_size) {
  std::vector<uint8_t> bytes(zip::kSignatureSize + size + trailing_size);
  uint32_t signature = zip::Signature(kind, zip::kSignatureMask);
  memcpy(bytes.data(), &signature, zip::kSignatureSize);
  memcpy(bytes.data() + zip::kSignatureSize, fields, size);
  // An empty comment may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (trailing_size != 0)
    memcpy(bytes.data() + zip::kSignatureSize + size, trailing, trailing_size);
  return Put(bytes);
}

bool ArchiveWriter::WritePrefix(const uint8_t* data, size_t size) {
  if (!file_->Write(data, size)) return Fail(file_->error());
  position_ += size;
  archive_start_ = position_;
  return true;
}

bool ArchiveWriter::BeginEntry(const EntryHeader& header) {
  // The test comes before the entry is added: with 65,535 entries held, the next is refused, so
  // the count still fits the end record's 16-bit fields.
  if (entries_.size() >= kMaxEntries) {
    return Fail("more than 65,535 entries: the format has no room for them");
  }
  if (header.name.size() > zip::kMaxField16)
    return Fail("name longer than 65,535 bytes: " + Shown(header.name));
  if (header.uncompressed_size > kMaxEntrySize ||
      header.compressed_size > kMaxEntrySize) {
    return Fail(Shown(header.name) +
                ": 4 GiB or more: the format has no room for it");
  }
  // Where the file would stand after this entry, worked out before anything is written, so a
  // refused entry leaves no bytes behind. It also keeps the offset of the following entry within
  // 32 bits.
  uint64_t end = position_ + zip::kLocalHeaderSize + header.name.size() +
                 header.compressed_size;
  if (end > kMaxEntrySize) {
    return Fail(
        Shown(header.name) +
        ": the file would grow past 4 GiB, where the format's positions end");
  }
  // The offset must be taken now, because PutHeader moves position_ past the header.
  entries_.push_back({header, position_});
  entry_data_written_ = 0;
  zip::LocalFields local = LocalFieldsOf(CentralFields(header, position_));
  return PutHeader(zip::SignatureKind::kLocalHeader, &local, sizeof(local),
                   Bytes(header.name), header.name.size());
}

bool ArchiveWriter::Write(const uint8_t* data, size_t size) {
  if (!file_->Write(data, size)) return Fail(file_->error());
  position_ += size;
  entry_data_written_ += size;
  return true;
}

bool ArchiveWriter::EndEntry() {
  // An earlier failed Write ends the entry here, even if its caller ignored the result.
  if (!error_.empty()) return false;
  if (entry_data_written_ != entries_.back().header.compressed_size) {
    return Fail(Shown(entries_.back().header.name) +
                ": its data changed while it was being packed");
  }
  return true;
}

bool ArchiveWriter::Finish(const std::vector<uint8_t>& comment) {
  if (comment.size() > kMaxCommentSize)
    return Fail("the comment is longer than 65,535 bytes");
  uint64_t directory_start = position_;
  for (const Written& entry : entries_) {
    zip::EntryRecord central = CentralFields(entry.header, entry.local_offset);
    if (!PutHeader(zip::SignatureKind::kCentralHeader, &central,
                   sizeof(central), Bytes(entry.header.name),
                   entry.header.name.size())) {
      return false;
    }
  }
  uint64_t directory_size = position_ - directory_start;
  // Tested once the directory's size is known, by which time its headers are already written.
  // Passing it means that the start and size of the directory both fit the 32-bit casts below.
  if (position_ + zip::kEndRecordSize + comment.size() > kMaxEntrySize) {
    return Fail(
        "the file would grow past 4 GiB, where the format's positions end");
  }
  zip::EndFields end = {};
  // Both counts are the same because the archive is a single volume.
  end.diskEntries = end.totalEntries = static_cast<uint16_t>(entries_.size());
  end.directorySize = static_cast<uint32_t>(directory_size);
  end.directoryOffset = static_cast<uint32_t>(directory_start);
  end.commentLength = static_cast<uint16_t>(comment.size());
  return PutHeader(zip::SignatureKind::kEndRecord, &end, sizeof(end),
                   comment.data(), comment.size());
}

}  // namespace pack

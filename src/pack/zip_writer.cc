#include "pack/zip_writer.h"

namespace pack {
namespace {

void Put16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

}  // namespace

bool ArchiveWriter::Fail(const std::string& message) {
  if (error_.empty()) error_ = message;
  return false;
}

bool ArchiveWriter::Put(const std::vector<uint8_t>& bytes) {
  if (!file_->Write(bytes.data(), bytes.size())) return Fail(file_->error());
  position_ += bytes.size();
  return true;
}

bool ArchiveWriter::WritePrefix(const uint8_t* data, size_t size) {
  if (!file_->Write(data, size)) return Fail(file_->error());
  position_ += size;
  archive_start_ = position_;
  return true;
}

bool ArchiveWriter::BeginEntry(const EntryHeader& header) {
  if (entries_.size() >= kMaxEntries) {
    return Fail("more than 65,535 entries: the format has no room for them");
  }
  if (header.name.size() > 0xFFFF) return Fail("name longer than 65,535 bytes: " + header.name);
  if (header.uncompressed_size > kMaxEntrySize || header.compressed_size > kMaxEntrySize) {
    return Fail(header.name + ": 4 GiB or more: the format has no room for it");
  }
  uint64_t end = position_ + 30 + header.name.size() + header.compressed_size;
  if (end > kMaxEntrySize) {
    return Fail(header.name + ": the file would grow past 4 GiB, where the format's positions end");
  }
  std::vector<uint8_t> local;
  Put32(local, 0x04034B50);
  Put16(local, header.version_needed);
  Put16(local, header.flags);
  Put16(local, header.method);
  Put16(local, header.mod_time);
  Put16(local, header.mod_date);
  Put32(local, header.crc32);
  Put32(local, static_cast<uint32_t>(header.compressed_size));
  Put32(local, static_cast<uint32_t>(header.uncompressed_size));
  Put16(local, static_cast<uint32_t>(header.name.size()));
  Put16(local, 0);
  local.insert(local.end(), header.name.begin(), header.name.end());
  entries_.push_back({header, position_});
  entry_data_written_ = 0;
  return Put(local);
}

bool ArchiveWriter::Write(const uint8_t* data, size_t size) {
  if (!file_->Write(data, size)) return Fail(file_->error());
  position_ += size;
  entry_data_written_ += size;
  return true;
}

bool ArchiveWriter::EndEntry() {
  if (!error_.empty()) return false;
  if (entry_data_written_ != entries_.back().header.compressed_size) {
    return Fail(entries_.back().header.name + ": its data changed while it was being packed");
  }
  return true;
}

bool ArchiveWriter::Finish(const std::vector<uint8_t>& comment) {
  if (comment.size() > kMaxCommentSize) return Fail("the comment is longer than 65,535 bytes");
  uint64_t directory_start = position_;
  for (const Written& entry : entries_) {
    const EntryHeader& h = entry.header;
    std::vector<uint8_t> central;
    Put32(central, 0x02014B50);
    Put16(central, h.version_made_by);
    Put16(central, h.version_needed);
    Put16(central, h.flags);
    Put16(central, h.method);
    Put16(central, h.mod_time);
    Put16(central, h.mod_date);
    Put32(central, h.crc32);
    Put32(central, static_cast<uint32_t>(h.compressed_size));
    Put32(central, static_cast<uint32_t>(h.uncompressed_size));
    Put16(central, static_cast<uint32_t>(h.name.size()));
    Put16(central, 0);  // extra field
    Put16(central, 0);  // entry comment
    Put16(central, 0);  // disk number
    Put16(central, 0);  // internal attributes
    Put32(central, h.external_attributes);
    Put32(central, static_cast<uint32_t>(entry.local_offset));
    central.insert(central.end(), h.name.begin(), h.name.end());
    if (!Put(central)) return false;
  }
  uint64_t directory_size = position_ - directory_start;
  if (position_ + 22 + comment.size() > kMaxEntrySize) {
    return Fail("the file would grow past 4 GiB, where the format's positions end");
  }
  std::vector<uint8_t> end;
  Put32(end, 0x06054B50);
  Put16(end, 0);
  Put16(end, 0);
  Put16(end, static_cast<uint32_t>(entries_.size()));
  Put16(end, static_cast<uint32_t>(entries_.size()));
  Put32(end, static_cast<uint32_t>(directory_size));
  Put32(end, static_cast<uint32_t>(directory_start));
  Put16(end, static_cast<uint32_t>(comment.size()));
  end.insert(end.end(), comment.begin(), comment.end());
  return Put(end);
}

}  // namespace pack

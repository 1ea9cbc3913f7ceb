/*
 * Lays out a ZIP archive in memory. Build walks the entries twice, first for local headers and
 * data, then for central headers, and ends with EndRecord. The first walk notes the offset to
 * store for each local header, and the second writes it. Overrides set by a test are written
 * unchecked, while computed lengths and shifted offsets that do not fit their fields abort through
 * Require.
 */
#include "support/zip_writer.h"

#include <stdio.h>
#include <stdlib.h>

namespace test_support {

// Works on the lowest bit first with the reflected polynomial. Empty input gives 0, as the final
// inversion undoes the starting value; "123456789" gives 0xCBF43926.
uint32_t Crc32(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
  }
  return ~crc;
}

void PutU16(std::string* out, uint16_t value) {
  out->push_back(static_cast<char>(value & 0xFF));
  out->push_back(static_cast<char>(value >> 8));
}

// The low half goes first, so 0x04034B50 becomes the bytes 50 4B 03 04, whatever the host's byte
// order.
void PutU32(std::string* out, uint32_t value) {
  PutU16(out, static_cast<uint16_t>(value & 0xFFFF));
  PutU16(out, static_cast<uint16_t>(value >> 16));
}

// The override comes first, then the decoded content, then the stored bytes.
uint32_t ZipEntry::Crc() const {
  return crc32 ? *crc32 : Crc32(content ? *content : data);
}

uint32_t ZipEntry::UncompressedSize() const {
  // Tests whether a value is set, not what it is, so an override of 0 is written as 0.
  if (uncompressed_size) return *uncompressed_size;
  return static_cast<uint32_t>(content ? content->size() : data.size());
}

// Counts `data` even when `content` is set, since `data` is what follows the local header.
uint32_t ZipEntry::CompressedSize() const {
  return compressed_size ? *compressed_size
                         : static_cast<uint32_t>(data.size());
}

// Leaves `content` unset, so the CRC and both sizes come from the same bytes.
ZipEntry Stored(const std::string& name, const std::string& content) {
  ZipEntry entry;
  entry.name = name;
  entry.data = content;
  return entry;
}

namespace {

// A test that builds an impossible archive is wrong itself; stop it loudly,
// also in release builds where assert is gone.
void Require(bool holds, const char* what) {
  if (holds) return;
  fprintf(stderr, "zip writer: %s\n", what);
  abort();
}

// The sum is signed and 64 bits wide, so a bad shift is caught instead of wrapping: position 10
// with shift -20 gives -10 and aborts.
uint32_t Shifted(uint64_t position, int64_t shift) {
  int64_t value = static_cast<int64_t>(position) + shift;
  Require(value >= 0 && value <= 0xFFFFFFFFll, "offset shift out of range");
  return static_cast<uint32_t>(value);
}

uint16_t Length16(const std::string& bytes) {
  Require(bytes.size() <= 0xFFFF, "field longer than a 16-bit length");
  return static_cast<uint16_t>(bytes.size());
}

// The run of fields that both headers hold, from the version needed to the
// uncompressed size.
void PutSharedFields(std::string* out, const ZipEntry& entry, uint32_t crc) {
  // Version, flags and method are only recorded; nothing in the writer acts on them.
  PutU16(out, entry.version_needed);
  PutU16(out, entry.flags);
  PutU16(out, entry.method);
  PutU16(out, entry.mod_time);
  PutU16(out, entry.mod_date);
  // The caller passes the CRC because a local header may carry its own. The sizes come from the
  // entry, so both headers agree on them.
  PutU32(out, crc);
  PutU32(out, entry.CompressedSize());
  PutU32(out, entry.UncompressedSize());
}

}  // namespace

std::string EndRecord(uint16_t total_entries, uint32_t central_directory_size,
                      uint32_t central_directory_offset,
                      const std::string& comment,
                      std::optional<uint16_t> comment_length) {
  std::string out("PK\x05\x06", 4);
  PutU16(&out, 0);              // number of this disk
  PutU16(&out, 0);              // disk where the central directory starts
  PutU16(&out, total_entries);  // entries on this disk
  PutU16(&out, total_entries);
  PutU32(&out, central_directory_size);
  PutU32(&out, central_directory_offset);
  // The length check runs only without an override: a comment of 70,000 bytes aborts unless
  // `comment_length` is given.
  PutU16(&out, comment_length ? *comment_length : Length16(comment));
  out += comment;
  return out;
}

std::string ZipArchive::Build(uint32_t base) const {
  std::string out;
  std::vector<uint32_t> local_offsets;
  for (const ZipEntry& entry : entries) {
    out += entry.stray_before_local;
    // Taken after the stray bytes, so it marks the signature: base 1000 and 3 stray bytes put the
    // first header at 1003. The 64-bit sum cannot wrap before Shifted checks it.
    const uint64_t header_at = uint64_t{base} + out.size();
    local_offsets.push_back(
        entry.local_header_offset
            ? *entry.local_header_offset
            : Shifted(header_at, entry.local_header_offset_shift));
    // These replacements reach the local header only; the central header below uses the entry's
    // own name and extra field.
    const std::string& name = entry.local_name ? *entry.local_name : entry.name;
    const std::string& extra =
        entry.local_extra ? *entry.local_extra : entry.extra;
    out.append("PK\x03\x04", 4);
    PutSharedFields(&out, entry,
                    entry.local_crc32 ? *entry.local_crc32 : entry.Crc());
    PutU16(&out, Length16(name));
    PutU16(&out, Length16(extra));
    out += name;
    out += extra;
    out += entry.data;
  }

  out += stray_before_central_directory;
  // Both positions follow the stray bytes, which therefore stay outside the directory. This one
  // includes `base` and becomes the stored offset; directory_start is an index into `out`, used
  // for the size.
  const uint64_t directory_at = uint64_t{base} + out.size();
  size_t directory_start = out.size();
  for (size_t i = 0; i < entries.size(); ++i) {
    const ZipEntry& entry = entries[i];
    // These bytes count towards the directory size. Before the first entry, they are also what the
    // unshifted directory offset points at.
    out += entry.stray_before_central;
    out.append("PK\x01\x02", 4);
    PutU16(&out, entry.version_made_by);
    PutSharedFields(&out, entry, entry.Crc());
    PutU16(&out, Length16(entry.name));
    PutU16(&out, Length16(entry.extra));
    PutU16(&out, Length16(entry.comment));
    PutU16(&out, entry.disk_number_start);
    PutU16(&out, entry.internal_attributes);
    PutU32(&out, entry.external_attributes);
    // Relies on the first loop having pushed one offset per entry, in the same order.
    PutU32(&out, local_offsets[i]);
    out += entry.name;
    out += entry.extra;
    out += entry.comment;
  }
  // Measured before the end record is added. One entry named "ONE", with no extra field, comment
  // or stray bytes, gives 46 + 3 = 49.
  const uint32_t directory_size =
      static_cast<uint32_t>(out.size() - directory_start);
  const uint16_t count =
      total_entries ? *total_entries : static_cast<uint16_t>(entries.size());
  const uint32_t directory_offset =
      central_directory_offset
          ? *central_directory_offset
          : Shifted(directory_at, central_directory_offset_shift);
  out += EndRecord(count, directory_size, directory_offset, comment,
                   comment_length);
  // Added last, so no size, offset or comment length takes these bytes into account.
  out += trailing;
  return out;
}

}  // namespace test_support

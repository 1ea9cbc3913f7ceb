// A ZIP writer for tests that controls every header field, including the ones
// a correct writer would never get wrong: CRCs and sizes that disagree with the
// data, local headers that disagree with the central directory, offsets that
// point early, stray bytes between headers, entry counts and comment lengths
// that lie. Nothing here compresses; `data` is written exactly as given.
#ifndef VORDEX_TESTS_SUPPORT_ZIP_WRITER_H_
#define VORDEX_TESTS_SUPPORT_ZIP_WRITER_H_

#include <stdint.h>

#include <optional>
#include <string>
#include <vector>

namespace test_support {

// The CRC-32 of the ZIP format, computed bit by bit so that tests do not lean
// on the program's own table code.
uint32_t Crc32(const std::string& bytes);

// FAT date and time words.
constexpr uint16_t FatDate(int year, int month, int day) {
  return static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}
constexpr uint16_t FatTime(int hour, int minute, int second) {
  return static_cast<uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}

struct ZipEntry {
  std::string name;
  // The bytes stored after the local header (the compressed data).
  std::string data;
  // The decoded content: the default for the CRC-32 and uncompressed size.
  // Unset means `data` (right for stored entries).
  std::optional<std::string> content;

  uint16_t version_made_by = 0x000B;  // host 0, version 1.1
  uint16_t version_needed = 10;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint16_t mod_time = FatTime(12, 34, 56);
  uint16_t mod_date = FatDate(2001, 2, 3);
  // Values written in both headers in place of the computed ones.
  std::optional<uint32_t> crc32;
  std::optional<uint32_t> compressed_size;
  std::optional<uint32_t> uncompressed_size;
  std::string extra;
  std::string comment;
  uint16_t disk_number_start = 0;
  uint16_t internal_attributes = 0;
  uint32_t external_attributes = 0x20;  // archive bit

  // Local header only.
  std::optional<uint32_t> local_crc32;
  std::optional<std::string> local_name;
  std::optional<std::string> local_extra;
  // Written just before the local header; the stored offset still points at
  // the header itself unless shifted or overridden below.
  std::string stray_before_local;
  // Added to the real position of the local header (negative: points early).
  int64_t local_header_offset_shift = 0;
  // Written as it stands, without the base shift: for offsets that point
  // anywhere at all.
  std::optional<uint32_t> local_header_offset;

  // Written between the previous central header (or the start of the central
  // directory) and this entry's central header.
  std::string stray_before_central;

  uint32_t Crc() const;
  uint32_t UncompressedSize() const;
  uint32_t CompressedSize() const;
};

// A stored entry with the given content.
ZipEntry Stored(const std::string& name, const std::string& content);

struct ZipArchive {
  std::vector<ZipEntry> entries;
  std::string comment;
  // In place of the number of entries (both counts of the end record).
  std::optional<uint16_t> total_entries;
  // In place of the real comment length.
  std::optional<uint16_t> comment_length;
  // Bytes between the last local data and the central directory.
  std::string stray_before_central_directory;
  // Added to the real start of the central directory (negative: the stored
  // offset points into the stray bytes before it).
  int64_t central_directory_offset_shift = 0;
  // Written as it stands, without the base shift.
  std::optional<uint32_t> central_directory_offset;
  // Bytes after the end record and its comment.
  std::string trailing;

  // The archive with every stored position shifted by `base`: the size of
  // the executable that will sit in front of it.
  std::string Build(uint32_t base = 0) const;
};

// An end record on its own: 22 bytes and the comment. `comment_length`
// replaces the real length when given.
std::string EndRecord(uint16_t total_entries, uint32_t central_directory_size,
                      uint32_t central_directory_offset,
                      const std::string& comment = "",
                      std::optional<uint16_t> comment_length = std::nullopt);

// Little-endian helpers for hand-made headers.
void PutU16(std::string* out, uint16_t value);
void PutU32(std::string* out, uint32_t value);

}  // namespace test_support

#endif  // VORDEX_TESTS_SUPPORT_ZIP_WRITER_H_

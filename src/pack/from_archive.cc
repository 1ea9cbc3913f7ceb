// Positions are taken relative to where the central directory really lies,
// so an archive with bytes in front (another self-extracting file, whose
// positions are absolute, or a plain archive glued behind a program) reads the
// same as a plain one.
#include "pack/from_archive.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <memory>

namespace pack {
namespace {

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(Get16(p)) | (static_cast<uint32_t>(Get16(p + 2)) << 16);
}

struct Closer {
  void operator()(FILE* f) const { fclose(f); }
};

bool ReadAt(FILE* file, uint64_t offset, uint8_t* buffer, size_t size) {
  if (fseek(file, static_cast<long>(offset), SEEK_SET) != 0) return false;
  return fread(buffer, 1, size, file) == size;
}

const char* MethodName(uint16_t method) {
  switch (method) {
    case 2: case 3: case 4: case 5: return "reduced";
    case 9: return "enhanced deflated";
    case 12: return "bzip2";
    case 14: return "LZMA";
    case 93: return "zstd";
    case 95: return "xz";
    case 98: return "PPMd";
    default: return nullptr;
  }
}

}  // namespace

bool ReadArchive(const std::string& path, std::vector<ArchiveEntry>* entries,
                 std::vector<uint8_t>* comment, std::string* error) {
  std::unique_ptr<FILE, Closer> file(fopen(path.c_str(), "rb"));
  if (!file) return (*error = "cannot read " + path + ": " + strerror(errno), false);
  if (fseek(file.get(), 0, SEEK_END) != 0) return (*error = "cannot read " + path, false);
  long end = ftell(file.get());
  if (end < 22) return (*error = path + " is not a ZIP archive (no end record)", false);
  uint64_t size = static_cast<uint64_t>(end);

  // The end record lies in the last 22 + 65,535 bytes. Prefer one whose
  // comment reaches exactly to the end of the file.
  uint64_t tail_size = size < 22 + 65535 ? size : 22 + 65535;
  std::vector<uint8_t> tail(tail_size);
  if (!ReadAt(file.get(), size - tail_size, tail.data(), tail.size())) {
    return (*error = "cannot read " + path, false);
  }
  int64_t found = -1, fallback = -1;
  for (int64_t i = static_cast<int64_t>(tail_size) - 22; i >= 0; --i) {
    const uint8_t* p = &tail[static_cast<size_t>(i)];
    if (Get32(p) != 0x06054B50) continue;
    if (fallback < 0) fallback = i;
    if (static_cast<uint64_t>(i) + 22 + Get16(p + 20) == tail_size) {
      found = i;
      break;
    }
  }
  if (found < 0) found = fallback;
  if (found < 0) return (*error = path + " is not a ZIP archive (no end record)", false);
  const uint8_t* record = &tail[static_cast<size_t>(found)];
  uint64_t record_position = size - tail_size + static_cast<uint64_t>(found);
  uint16_t disk = Get16(record + 4), directory_disk = Get16(record + 6);
  uint16_t count = Get16(record + 10);
  uint32_t directory_size = Get32(record + 12), directory_offset = Get32(record + 16);
  if (disk != 0 || directory_disk != 0 || Get16(record + 8) != count) {
    return (*error = path + " spans several disks, which is not supported", false);
  }
  if (count == 0xFFFF || directory_size == 0xFFFFFFFF || directory_offset == 0xFFFFFFFF ||
      (found >= 20 && Get32(record - 20) == 0x07064B50)) {
    return (*error = path + " is a ZIP64 archive, which the format cannot carry", false);
  }
  size_t comment_length = Get16(record + 20);
  if (static_cast<uint64_t>(found) + 22 + comment_length > tail_size) {
    comment_length = tail_size - static_cast<size_t>(found) - 22;
  }
  comment->assign(record + 22, record + 22 + comment_length);
  if (record_position < directory_size) return (*error = path + ": damaged central directory", false);
  uint64_t directory_start = record_position - directory_size;
  int64_t shift = static_cast<int64_t>(directory_start) - static_cast<int64_t>(directory_offset);

  std::vector<uint8_t> directory(directory_size);
  if (!ReadAt(file.get(), directory_start, directory.data(), directory.size())) {
    return (*error = path + ": damaged central directory", false);
  }
  size_t at = 0;
  for (unsigned i = 0; i < count; ++i) {
    if (at + 46 > directory.size() || Get32(&directory[at]) != 0x02014B50) {
      return (*error = path + ": damaged central directory", false);
    }
    const uint8_t* h = &directory[at];
    size_t name_length = Get16(h + 28), extra_length = Get16(h + 30), comment_len = Get16(h + 32);
    if (at + 46 + name_length + extra_length + comment_len > directory.size()) {
      return (*error = path + ": damaged central directory", false);
    }
    ArchiveEntry entry;
    entry.name.assign(reinterpret_cast<const char*>(h + 46), name_length);
    entry.version_made_by = Get16(h + 4);
    entry.flags = Get16(h + 8);
    entry.method = Get16(h + 10);
    entry.mod_time = Get16(h + 12);
    entry.mod_date = Get16(h + 14);
    entry.crc32 = Get32(h + 16);
    entry.compressed_size = Get32(h + 20);
    entry.uncompressed_size = Get32(h + 24);
    entry.external_attributes = Get32(h + 38);
    uint32_t local_offset = Get32(h + 42);
    const uint8_t* extra = h + 46 + name_length;
    bool zip64 = entry.compressed_size == 0xFFFFFFFF || entry.uncompressed_size == 0xFFFFFFFF ||
                 local_offset == 0xFFFFFFFF;
    for (size_t e = 0; e + 4 <= extra_length; e += 4 + Get16(extra + e + 2)) {
      if (Get16(extra + e) == 0x0001) zip64 = true;
    }
    at += 46 + name_length + extra_length + comment_len;
    std::string who = path + ": entry " + entry.name;
    if (entry.flags & 0x0041) return (*error = who + " is encrypted, which is not supported", false);
    if (zip64) return (*error = who + " is a ZIP64 entry, which the format cannot carry", false);
    if (entry.flags & 0x0020) return (*error = who + " is patch data, which is not supported", false);
    if (entry.method != 0 && entry.method != 1 && entry.method != 6 && entry.method != 8) {
      const char* name = MethodName(entry.method);
      *error = who + " uses method " + std::to_string(entry.method) +
               (name ? std::string(" (") + name + ")" : std::string()) +
               ", which is not supported (only stored, shrunk, imploded and deflated)";
      return false;
    }
    if (!entry.name.empty() && entry.name.back() == '/') continue;  // a folder

    uint8_t local[30];
    int64_t local_position = static_cast<int64_t>(local_offset) + shift;
    if (local_position < 0 || !ReadAt(file.get(), static_cast<uint64_t>(local_position), local, 30) ||
        Get32(local) != 0x04034B50) {
      return (*error = who + ": its local header is missing", false);
    }
    entry.data_offset = static_cast<uint64_t>(local_position) + 30 + Get16(local + 26) + Get16(local + 28);
    if (entry.data_offset + entry.compressed_size > size) {
      return (*error = who + ": its data runs past the end of the archive", false);
    }
    entries->push_back(entry);
  }
  return true;
}

}  // namespace pack

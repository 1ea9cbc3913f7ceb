// Positions are taken relative to where the central directory really lies,
// so an archive with bytes in front (another self-extracting file, whose
// positions are absolute, or a plain archive glued behind a program) reads the
// same as a plain one.
#include "pack/from_archive.h"

#include <string.h>

#include <algorithm>
#include <memory>

#include "pack/pack_os.h"
#include "pack/shown.h"
#include "zip/zip_format.h"

namespace pack {
namespace {

// Exactly `size` bytes from `offset`; a file that ends first is damaged.
bool ReadAt(InputHandle& file, uint64_t offset, void* buffer, size_t size,
            std::string* reason) {
  if (!file.Seek(offset, reason)) return false;
  uint8_t* into = static_cast<uint8_t*>(buffer);
  for (size_t done = 0; done < size;) {
    size_t got;
    if (!file.Read(into + done, size - done, &got, reason)) return false;
    if (got == 0) return (*reason = "the file ends early", false);
    done += got;
  }
  return true;
}

bool HasSignature(const uint8_t* at, zip::SignatureKind kind) {
  uint32_t value = zip::Signature(kind, zip::kSignatureMask);
  return memcmp(at, &value, zip::kSignatureSize) == 0;
}

// The fields that follow the signature at `at`, copied out of the buffer.
template <typename Fields>
Fields FieldsAt(const uint8_t* at) {
  Fields fields;
  memcpy(&fields, at + zip::kSignatureSize, sizeof(fields));
  return fields;
}

const char* MethodName(uint16_t method) {
  if (method >= zip::kMethodReducedFirst && method <= zip::kMethodReducedLast)
    return "reduced";
  switch (method) {
    case zip::kMethodEnhancedDeflated:
      return "enhanced deflated";
    case zip::kMethodBzip2:
      return "bzip2";
    case zip::kMethodLzma:
      return "LZMA";
    case zip::kMethodZstd:
      return "zstd";
    case zip::kMethodXz:
      return "xz";
    case zip::kMethodPpmd:
      return "PPMd";
    default:
      return nullptr;
  }
}

bool Refuse(std::string* error, const std::string& message) {
  *error = message;
  return false;
}

// The archive as the reader sees it: the file, its size, and where its
// central directory lies.
struct Layout {
  uint64_t size = 0;
  uint16_t count = 0;
  uint64_t directory_start = 0;
  uint32_t directory_size = 0;
  // Added to every stored position to reach the byte in this file.
  int64_t shift = 0;
};

// The end record lies in the last 22 + 65,535 bytes. One whose comment
// reaches exactly to the end of the file is preferred; else the last one.
bool ReadEndRecord(InputHandle& file, const std::string& path, Layout* layout,
                   std::vector<uint8_t>* comment, std::string* error) {
  const std::string not_zip =
      Shown(path) + " is not a ZIP archive (no end record)";
  layout->size = file.size();
  if (layout->size < zip::kEndRecordSize) return Refuse(error, not_zip);
  uint64_t tail_size =
      std::min<uint64_t>(layout->size, zip::kEndRecordSize + zip::kMaxField16);
  std::vector<uint8_t> tail(tail_size);
  std::string reason;
  if (!ReadAt(file, layout->size - tail_size, tail.data(), tail.size(),
              &reason)) {
    return Refuse(error, "cannot read " + Shown(path) + ": " + reason);
  }

  int64_t found = -1, fallback = -1;
  for (int64_t i = static_cast<int64_t>(tail_size - zip::kEndRecordSize);
       i >= 0; --i) {
    const uint8_t* at = &tail[static_cast<size_t>(i)];
    if (!HasSignature(at, zip::SignatureKind::kEndRecord)) continue;
    if (fallback < 0) fallback = i;
    if (static_cast<uint64_t>(i) + zip::kEndRecordSize +
            FieldsAt<zip::EndFields>(at).commentLength ==
        tail_size) {
      found = i;
      break;
    }
  }
  if (found < 0) found = fallback;
  if (found < 0) return Refuse(error, not_zip);
  const uint8_t* record = &tail[static_cast<size_t>(found)];
  zip::EndFields fields = FieldsAt<zip::EndFields>(record);
  if (fields.diskNumber != 0 || fields.directoryDisk != 0 ||
      fields.diskEntries != fields.totalEntries) {
    return Refuse(error,
                  Shown(path) + " spans several disks, which is not supported");
  }
  bool has_locator = found >= static_cast<int64_t>(zip::kZip64EndLocatorSize) &&
                     HasSignature(record - zip::kZip64EndLocatorSize,
                                  zip::SignatureKind::kZip64EndLocator);
  if (fields.totalEntries == zip::kMaxField16 ||
      fields.directorySize == zip::kMaxField32 ||
      fields.directoryOffset == zip::kMaxField32 || has_locator) {
    return Refuse(
        error,
        Shown(path) + " is a ZIP64 archive, which the format cannot carry");
  }
  // A comment cut off by the end of the file is taken as far as it goes.
  size_t after = static_cast<size_t>(tail_size) - static_cast<size_t>(found) -
                 zip::kEndRecordSize;
  size_t comment_length = std::min<size_t>(fields.commentLength, after);
  comment->assign(record + zip::kEndRecordSize,
                  record + zip::kEndRecordSize + comment_length);

  uint64_t record_position =
      layout->size - tail_size + static_cast<uint64_t>(found);
  if (record_position < fields.directorySize)
    return Refuse(error, Shown(path) + ": damaged central directory");
  layout->count = fields.totalEntries;
  layout->directory_size = fields.directorySize;
  layout->directory_start = record_position - fields.directorySize;
  layout->shift = static_cast<int64_t>(layout->directory_start) -
                  static_cast<int64_t>(fields.directoryOffset);
  return true;
}

bool HasZip64Extra(const uint8_t* extra, size_t length) {
  for (size_t at = 0; at + zip::kExtraBlockHeaderSize <= length;) {
    uint16_t id, size;
    memcpy(&id, extra + at, sizeof(id));
    memcpy(&size, extra + at + sizeof(id), sizeof(size));
    if (id == zip::kExtraZip64) return true;
    at += zip::kExtraBlockHeaderSize + size;
  }
  return false;
}

// Refuses what cannot be carried over, naming the entry.
bool CheckEntry(const zip::EntryRecord& record, bool zip64,
                const std::string& who, std::string* error) {
  if (record.flags & (zip::kFlagEncrypted | zip::kFlagStrongEncryption))
    return Refuse(error, who + " is encrypted, which is not supported");
  if (zip64)
    return Refuse(error,
                  who + " is a ZIP64 entry, which the format cannot carry");
  if (record.flags & zip::kFlagPatchData)
    return Refuse(error, who + " is patch data, which is not supported");
  uint16_t method = record.method;
  if (method != zip::kMethodStored && method != zip::kMethodShrunk &&
      method != zip::kMethodImploded && method != zip::kMethodDeflated) {
    const char* name = MethodName(method);
    return Refuse(error,
                  who + " uses method " + std::to_string(method) +
                      (name ? std::string(" (") + name + ")" : std::string()) +
                      ", which is not supported (only stored, shrunk, "
                      "imploded and deflated)");
  }
  return true;
}

// Where the entry's data starts, behind its local header.
bool LocateData(InputHandle& file, const Layout& layout, ArchiveEntry* entry,
                const std::string& who, std::string* error) {
  uint8_t local[zip::kLocalHeaderSize];
  int64_t position =
      static_cast<int64_t>(entry->record.localHeaderOffset) + layout.shift;
  std::string reason;
  if (position < 0 ||
      !ReadAt(file, static_cast<uint64_t>(position), local, sizeof(local),
              &reason) ||
      !HasSignature(local, zip::SignatureKind::kLocalHeader)) {
    return Refuse(error, who + ": its local header is missing");
  }
  zip::LocalFields fields = FieldsAt<zip::LocalFields>(local);
  entry->data_offset = static_cast<uint64_t>(position) + zip::kLocalHeaderSize +
                       fields.nameLength + fields.extraLength;
  if (entry->data_offset + entry->record.compressedSize > layout.size)
    return Refuse(error, who + ": its data runs past the end of the archive");
  return true;
}

}  // namespace

bool ReadArchive(const std::string& path, std::vector<ArchiveEntry>* entries,
                 std::vector<uint8_t>* comment, std::string* error) {
  // Opened without blocking: --from naming a FIFO must not hang the run.
  InputHandle file;
  std::string reason;
  if (!file.Open(path, nullptr, &reason))
    return Refuse(error, "cannot read " + Shown(path) + ": " + reason);
  Layout layout;
  if (!ReadEndRecord(file, path, &layout, comment, error)) return false;

  const std::string damaged = Shown(path) + ": damaged central directory";
  std::vector<uint8_t> directory(layout.directory_size);
  if (!ReadAt(file, layout.directory_start, directory.data(), directory.size(),
              &reason)) {
    return Refuse(error, damaged);
  }
  size_t at = 0;
  for (unsigned i = 0; i < layout.count; ++i) {
    if (at + zip::kCentralHeaderSize > directory.size() ||
        !HasSignature(&directory[at], zip::SignatureKind::kCentralHeader)) {
      return Refuse(error, damaged);
    }
    ArchiveEntry entry;
    entry.record = FieldsAt<zip::EntryRecord>(&directory[at]);
    const zip::EntryRecord& record = entry.record;
    const uint8_t* variable = &directory[at] + zip::kCentralHeaderSize;
    if (at + zip::kCentralHeaderSize + record.VariableLength() >
        directory.size()) {
      return Refuse(error, damaged);
    }
    at += zip::kCentralHeaderSize + record.VariableLength();
    entry.name.assign(reinterpret_cast<const char*>(variable),
                      record.nameLength);
    bool zip64 =
        record.compressedSize == zip::kMaxField32 ||
        record.uncompressedSize == zip::kMaxField32 ||
        record.localHeaderOffset == zip::kMaxField32 ||
        HasZip64Extra(variable + record.nameLength, record.extraLength);
    std::string who = Shown(path) + ": entry " + Shown(entry.name);
    // A zero byte would end the name for the system and for the duplicate
    // check alike: two entries could land on one file.
    if (entry.name.find('\0') != std::string::npos)
      return Refuse(error, who + ": its name holds a zero byte");
    if (!CheckEntry(record, zip64, who, error)) return false;
    if (!entry.name.empty() && entry.name.back() == '/') continue;  // a folder
    if (!LocateData(file, layout, &entry, who, error)) return false;
    entries->push_back(std::move(entry));
  }
  return true;
}

}  // namespace pack

// One central-directory entry as it is kept in memory for the whole run: the
// sixteen fixed fields exactly as they lie in the central header (little-
// endian, unpacked from offset 4 of the header), followed directly by the
// name, extra field and comment bytes as stored. Read-only after loading.
#ifndef VORDEX_ZIP_ENTRY_RECORD_H_
#define VORDEX_ZIP_ENTRY_RECORD_H_

#include <stddef.h>
#include <stdint.h>

#include "zip/zip_format.h"

namespace zip {

struct __attribute__((packed)) EntryRecord {
  uint16_t versionMadeBy;
  uint16_t versionNeeded;
  uint16_t flags;
  uint16_t method;
  uint16_t modTime;
  uint16_t modDate;
  uint32_t crc32;
  uint32_t compressedSize;
  uint32_t uncompressedSize;
  uint16_t nameLength;
  uint16_t extraLength;
  uint16_t commentLength;
  uint16_t diskNumberStart;
  uint16_t internalAttributes;
  uint32_t externalAttributes;
  uint32_t localHeaderOffset;

  // The stored name, `nameLength` bytes, not terminated.
  const char* name() const {
    return reinterpret_cast<const char*>(this) + sizeof(EntryRecord);
  }
  const uint8_t* extra() const {
    return reinterpret_cast<const uint8_t*>(name()) + nameLength;
  }
  const uint8_t* comment() const { return extra() + extraLength; }
  // Bytes of name, extra field and comment together.
  size_t VariableLength() const {
    return size_t{nameLength} + extraLength + commentLength;
  }
};

static_assert(
    sizeof(EntryRecord) == kCentralFixedSize,
    "the record's fixed part is the header's fixed part byte for byte");

}  // namespace zip

#endif  // VORDEX_ZIP_ENTRY_RECORD_H_

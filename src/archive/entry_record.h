// One central-directory entry as it is kept in memory for the whole run: the
// sixteen fixed fields exactly as they lie in the central header (little-
// endian, unpacked from offset 4 of the header), followed directly by the
// name, extra field and comment bytes as stored. Read-only after loading.
#ifndef VORDEX_ARCHIVE_ENTRY_RECORD_H_
#define VORDEX_ARCHIVE_ENTRY_RECORD_H_

#include <stddef.h>
#include <stdint.h>

namespace archive {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "entry records are the archive's little-endian bytes as they are");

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

// The fixed part of a central header after its signature.
inline constexpr size_t kCentralFixedSize = 42;
static_assert(sizeof(EntryRecord) == kCentralFixedSize,
              "the record's fixed part is the header's fixed part byte for byte");

// Flag bits that the program acts on.
inline constexpr uint16_t kFlagEncrypted = 0x0001;
inline constexpr uint16_t kFlagEightKDictionary = 0x0002;
inline constexpr uint16_t kFlagLiteralTree = 0x0004;
inline constexpr uint16_t kFlagAvMark = 0x2000;

// Compression methods the program decodes.
inline constexpr uint16_t kMethodStored = 0;
inline constexpr uint16_t kMethodShrunk = 1;
inline constexpr uint16_t kMethodImploded = 6;

}  // namespace archive

#endif  // VORDEX_ARCHIVE_ENTRY_RECORD_H_

// The format's fixed numbers, each spelled once: header signatures, the
// layout of every header, flag bits, methods, host systems, versions and
// attribute bits. The stub and the builder read and write headers through
// these names only.
#ifndef VORDEX_ZIP_ZIP_FORMAT_H_
#define VORDEX_ZIP_ZIP_FORMAT_H_

#include <stddef.h>
#include <stdint.h>

namespace zip {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "header layouts are the archive's little-endian bytes as they "
              "are");

// --- Signatures ------------------------------------------------------------
//
// Every header starts with "PK" and two bytes naming the header. The stub
// finds its archive by searching its own file backwards for the end record's
// four bytes, so its code must never hold them: the signatures are kept here
// xor-ed with kSignatureMask and unmasked where they are used, with a copy of
// the mask the compiler cannot see through (the stub) or with the mask itself
// (code that nobody searches, such as the builder's).

enum class SignatureKind : uint8_t {
  kLocalHeader,
  kCentralHeader,
  kEndRecord,
  kZip64EndLocator,
};
inline constexpr size_t kSignatureSize = 4;
inline constexpr uint32_t kSignatureMask = 0x5AC3A55Au;

constexpr uint32_t MaskedSignature(uint8_t third, uint8_t fourth) {
  return (0x4B50u | static_cast<uint32_t>(third) << 16 |
          static_cast<uint32_t>(fourth) << 24) ^
         kSignatureMask;
}

// Indexed by SignatureKind.
inline constexpr uint32_t kMaskedSignatures[] = {
    MaskedSignature(3, 4),  // local header
    MaskedSignature(1, 2),  // central header
    MaskedSignature(5, 6),  // end record
    MaskedSignature(6, 7),  // ZIP64 end-record locator
};

// The signature's value as the file holds it (little-endian), `mask` being
// kSignatureMask or a copy of it.
constexpr uint32_t Signature(SignatureKind kind, uint32_t mask) {
  return kMaskedSignatures[static_cast<int>(kind)] ^ mask;
}

// --- Header layouts ----------------------------------------------------------
//
// The fixed fields of each header after its signature, exactly as they lie in
// the file. The central header's are the EntryRecord (entry_record.h).

// The local header in front of each entry's data, followed by the name and
// the extra field.
struct __attribute__((packed)) LocalFields {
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
};
inline constexpr size_t kLocalFixedSize = 26;
inline constexpr size_t kLocalHeaderSize = kSignatureSize + kLocalFixedSize;
static_assert(sizeof(LocalFields) == kLocalFixedSize,
              "the fields are the header's bytes one for one");

inline constexpr size_t kCentralFixedSize = 42;
inline constexpr size_t kCentralHeaderSize = kSignatureSize + kCentralFixedSize;

// The end-of-central-directory record, followed by the archive comment.
struct __attribute__((packed)) EndFields {
  uint16_t diskNumber;
  uint16_t directoryDisk;
  uint16_t diskEntries;
  uint16_t totalEntries;
  uint32_t directorySize;
  uint32_t directoryOffset;
  uint16_t commentLength;
};
inline constexpr size_t kEndFixedSize = 18;
inline constexpr size_t kEndRecordSize = kSignatureSize + kEndFixedSize;
static_assert(sizeof(EndFields) == kEndFixedSize,
              "the fields are the record's bytes one for one");

// Where a field of the end record lies, counted from its signature.
inline constexpr size_t kEndTotalEntriesAt =
    kSignatureSize + offsetof(EndFields, totalEntries);
inline constexpr size_t kEndDirectoryOffsetAt =
    kSignatureSize + offsetof(EndFields, directoryOffset);
inline constexpr size_t kEndCommentLengthAt =
    kSignatureSize + offsetof(EndFields, commentLength);

// The ZIP64 locator lies just before the end record it extends.
inline constexpr size_t kZip64EndLocatorSize = 20;

// --- Limits ----------------------------------------------------------------
//
// The most the 16-bit and 32-bit fields hold; a field at its most in a
// ZIP64 archive means "see the ZIP64 record".

inline constexpr uint32_t kMaxField16 = 0xFFFF;
inline constexpr uint32_t kMaxField32 = 0xFFFFFFFFu;

// Extra field blocks: a 16-bit id and a 16-bit length, then the data.
inline constexpr size_t kExtraBlockHeaderSize = 4;
inline constexpr uint16_t kExtraZip64 = 0x0001;

// --- General-purpose flag bits ---------------------------------------------

inline constexpr uint16_t kFlagEncrypted = 0x0001;
// Imploded: a 8K dictionary instead of a 4K one.
inline constexpr uint16_t kFlagEightKDictionary = 0x0002;
// Imploded: literals coded with their own tree.
inline constexpr uint16_t kFlagLiteralTree = 0x0004;
inline constexpr uint16_t kFlagPatchData = 0x0020;
inline constexpr uint16_t kFlagStrongEncryption = 0x0040;
inline constexpr uint16_t kFlagUtf8Name = 0x0800;
// Marks an entry whose archive was authenticity-verified.
inline constexpr uint16_t kFlagAvMark = 0x2000;

// --- Compression methods ---------------------------------------------------

inline constexpr uint16_t kMethodStored = 0;
inline constexpr uint16_t kMethodShrunk = 1;
inline constexpr uint16_t kMethodReducedFirst = 2;  // 2 to 5: reduced
inline constexpr uint16_t kMethodReducedLast = 5;
inline constexpr uint16_t kMethodImploded = 6;
inline constexpr uint16_t kMethodDeflated = 8;
inline constexpr uint16_t kMethodEnhancedDeflated = 9;
inline constexpr uint16_t kMethodBzip2 = 12;
inline constexpr uint16_t kMethodLzma = 14;
inline constexpr uint16_t kMethodZstd = 93;
inline constexpr uint16_t kMethodXz = 95;
inline constexpr uint16_t kMethodPpmd = 98;

// --- Versions --------------------------------------------------------------
//
// versionMadeBy: the host system in its upper byte, the format version the
// writer follows in its lower. versionNeeded: the format version an entry
// needs, ten times the version number.

inline constexpr uint8_t kHostDos = 0;
inline constexpr uint8_t kHostUnix = 3;

constexpr uint8_t HostSystem(uint16_t version_made_by) {
  return static_cast<uint8_t>(version_made_by >> 8);
}
constexpr uint16_t VersionMadeBy(uint8_t host, uint8_t version) {
  return static_cast<uint16_t>(host << 8 | version);
}

inline constexpr uint16_t kVersionBase = 10;  // stored, shrunk, imploded
// The highest version an entry may need for the stub to decode it.
inline constexpr uint16_t kHighestVersionDecoded = 11;
inline constexpr uint16_t kVersionDeflated = 20;

// --- Attributes ------------------------------------------------------------
//
// The low byte of externalAttributes holds the DOS attribute bits; on Unix
// hosts the upper 16 bits hold the file's mode.

inline constexpr uint16_t kDosReadOnly = 0x01;
inline constexpr uint16_t kDosHidden = 0x02;
inline constexpr uint16_t kDosSystem = 0x04;
inline constexpr uint16_t kDosVolumeLabel = 0x08;
inline constexpr uint16_t kDosDirectory = 0x10;
inline constexpr uint16_t kDosArchive = 0x20;
inline constexpr unsigned kUnixModeShift = 16;

}  // namespace zip

#endif  // VORDEX_ZIP_ZIP_FORMAT_H_

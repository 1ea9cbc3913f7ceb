#include "archive/archive_reader.h"

#include <string.h>

#include "driver/console.h"

namespace archive {

platform::Text ArchivePath;
platform::Handle ArchiveHandle = platform::kNoHandle;
uint32_t ArchivePosition = 0;

namespace {

// The signatures, each xor-ed with this mask; the mask is read at run time so
// the compiler cannot fold the true bytes back into the code.
volatile uint32_t g_signature_mask = 0x5AC3A55Au;
constexpr uint32_t kMaskedSignatures[] = {
    0x04034B50u ^ 0x5AC3A55Au,  // local header, bytes 50 4B 03 04
    0x02014B50u ^ 0x5AC3A55Au,  // central header, bytes 50 4B 01 02
    0x06054B50u ^ 0x5AC3A55Au,  // end record, bytes 50 4B 05 06
};

}  // namespace

void GetSignature(SignatureKind kind, uint8_t bytes[kSignatureSize]) {
  uint32_t value =
      kMaskedSignatures[static_cast<int>(kind)] ^ g_signature_mask;
  for (size_t i = 0; i < kSignatureSize; ++i) {
    bytes[i] = static_cast<uint8_t>(value >> (8 * i));
  }
}

void ReportDamagedArchive(uint16_t number, const char* hint) {
  driver::FatalError(number, ArchivePath.c_str(), " - error in ZIP", hint);
}

uint32_t OpenArchive(const char* own_path) {
  if (!ArchivePath.Assign(own_path, strlen(own_path))) {
    driver::FatalError(4, "Insufficient Memory");
  }
  for (char* c = ArchivePath.data(); c && *c; ++c) {
    if (*c == '\\') *c = '/';
  }
  // Messages show the path with '/' throughout, but on this system '\\' is an
  // ordinary character in a name, so the file is opened by its real path.
  ArchiveHandle = platform::Os().OpenExisting(own_path);
  if (ArchiveHandle == platform::kNoHandle) {
    driver::FatalError(3, "can't find: ", ArchivePath.c_str());
  }
  driver::NewLine();
  driver::WriteText("Searching EXE: ");
  driver::WriteText(ArchivePath.c_str());
  return Seek(0, platform::SeekOrigin::kEnd);
}

uint32_t Seek(int64_t distance, platform::SeekOrigin origin) {
  if (origin == platform::SeekOrigin::kStart && distance == ArchivePosition) {
    return ArchivePosition;
  }
  uint32_t reached;
  if (platform::Os().Seek(ArchiveHandle, distance, origin, &reached)) {
    ArchivePosition = reached;
  }
  return ArchivePosition;
}

uint32_t Read(void* destination, uint32_t count) {
  if (count == 0) return 0;
  uint32_t got = platform::Os().Read(ArchiveHandle, destination, count);
  ArchivePosition += got;
  return got;
}

void ScanForSignature(SignatureKind kind) {
  uint8_t signature[kSignatureSize];
  GetSignature(kind, signature);
  size_t matched = 0;
  while (matched < kSignatureSize) {
    uint8_t byte;
    if (Read(&byte, 1) != 1) ReportDamagedArchive(51);
    matched = byte == signature[matched] ? matched + 1 : 0;
  }
}

const uint8_t* FindPattern(const uint8_t* block, size_t block_length,
                           const uint8_t* pattern, size_t pattern_length) {
  if (pattern_length == 0) return block;
  if (block_length < pattern_length) return nullptr;
  for (size_t start = 0; start + pattern_length <= block_length; ++start) {
    if (memcmp(block + start, pattern, pattern_length) == 0) {
      return block + start + pattern_length;
    }
  }
  return nullptr;
}

void CloseArchive() {
  platform::Os().Close(ArchiveHandle);
  ArchiveHandle = platform::kNoHandle;
}

}  // namespace archive

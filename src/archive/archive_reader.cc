#include "archive/archive_reader.h"

#include <string.h>

#include "console/console.h"

namespace archive {

platform::Text ArchivePath;
platform::Handle ArchiveHandle = platform::kNoHandle;
uint32_t ArchivePosition = 0;

namespace {

// Read at run time, so that the compiler cannot fold the true signature bytes
// back into the code.
volatile uint32_t g_signature_mask = zip::kSignatureMask;

// Reads go through a read-ahead buffer, so that headers, signatures and small
// entries cost a few system reads for many entries instead of several each.
// It holds the file's bytes from g_ahead_start up to g_system_position, where
// the system's own file pointer stands; ArchivePosition lies between the two.
// 28 KiB, a page short of 32 KiB: small entries are read no slower, and the
// page pays for the one that the stored copy's 2 KiB of input buffer may add
// (extract_entry.h), so that no run's peak memory grows by it.
constexpr uint32_t kReadAheadSize = 28672;
uint8_t g_ahead[kReadAheadSize];
uint32_t g_ahead_start = 0;
uint32_t g_system_position = 0;

void DropReadAhead(uint32_t system_position) {
  g_ahead_start = g_system_position = system_position;
}

}  // namespace

void GetSignature(zip::SignatureKind kind, uint8_t bytes[zip::kSignatureSize]) {
  uint32_t value = zip::Signature(kind, g_signature_mask);
  for (size_t i = 0; i < zip::kSignatureSize; ++i) {
    bytes[i] = static_cast<uint8_t>(value >> (8 * i));
  }
}

void ReportDamagedArchive(uint16_t number, const char* hint) {
  console::FatalError(number, ArchivePath.c_str(), " - error in ZIP", hint);
}

uint32_t OpenArchive(const char* own_path) {
  if (!ArchivePath.Assign(own_path, strlen(own_path))) {
    console::FatalError(4, "Insufficient Memory");
  }
  for (char* c = ArchivePath.data(); c && *c; ++c) {
    if (*c == '\\') *c = '/';
  }
  // Messages show the path with '/' throughout, but on this system '\\' is an
  // ordinary character in a name, so the file is opened by its real path.
  platform::Handle handle = platform::Os().OpenExisting(own_path);
  if (handle == platform::kNoHandle) {
    console::FatalError(3, "can't find: ", ArchivePath.c_str());
  }
  UseArchiveHandle(handle);
  console::NewLine();
  console::WriteText("Searching EXE: ");
  console::WriteName(ArchivePath.c_str(), ArchivePath.size());
  return Seek(0, platform::SeekOrigin::kEnd);
}

uint32_t Seek(int64_t distance, platform::SeekOrigin origin) {
  if (origin == platform::SeekOrigin::kEnd) {
    uint32_t reached;
    if (platform::Os().Seek(ArchiveHandle, distance, origin, &reached)) {
      ArchivePosition = reached;
      DropReadAhead(reached);
    }
    return ArchivePosition;
  }
  int64_t target = origin == platform::SeekOrigin::kStart
                       ? distance
                       : int64_t{ArchivePosition} + distance;
  if (target >= g_ahead_start && target <= g_system_position) {
    ArchivePosition = static_cast<uint32_t>(target);
    return ArchivePosition;
  }
  uint32_t reached;
  if (platform::Os().Seek(ArchiveHandle, target, platform::SeekOrigin::kStart,
                          &reached)) {
    ArchivePosition = reached;
    DropReadAhead(reached);
  }
  return ArchivePosition;
}

uint32_t Read(void* destination, uint32_t count) {
  uint8_t* into = static_cast<uint8_t*>(destination);
  uint32_t total = 0;
  while (total < count) {
    uint32_t buffered = g_system_position - ArchivePosition;
    if (buffered != 0) {
      uint32_t take = count - total < buffered ? count - total : buffered;
      memcpy(into + total, g_ahead + (ArchivePosition - g_ahead_start), take);
      ArchivePosition += take;
      total += take;
      continue;
    }
    uint32_t wanted = count - total;
    if (wanted >= kReadAheadSize) {
      // Large reads (stored data, compressed input) go straight to their
      // destination.
      uint32_t got = platform::Os().Read(ArchiveHandle, into + total, wanted);
      ArchivePosition += got;
      DropReadAhead(ArchivePosition);
      return total + got;
    }
    uint32_t got = platform::Os().Read(ArchiveHandle, g_ahead, kReadAheadSize);
    g_ahead_start = ArchivePosition;
    g_system_position = ArchivePosition + got;
    if (got == 0) break;
  }
  return total;
}

void ScanForSignature(zip::SignatureKind kind) {
  uint8_t signature[zip::kSignatureSize];
  GetSignature(kind, signature);
  size_t matched = 0;
  while (matched < zip::kSignatureSize) {
    uint8_t byte;
    // Bytes already read ahead are taken where they lie: the scan precedes
    // every entry, and a call of Read per byte would cost more than many a
    // small entry's decoding. The position advances byte by byte as with
    // Read.
    if (ArchivePosition < g_system_position) {
      byte = g_ahead[ArchivePosition - g_ahead_start];
      ++ArchivePosition;
    } else if (Read(&byte, 1) != 1) {
      ReportDamagedArchive(51);
    }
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

void UseArchiveHandle(platform::Handle handle) {
  ArchiveHandle = handle;
  ArchivePosition = 0;
  DropReadAhead(0);
}

void CloseArchive() {
  platform::Os().Close(ArchiveHandle);
  UseArchiveHandle(platform::kNoHandle);
}

}  // namespace archive

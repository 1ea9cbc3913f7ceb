/*
 * Turns the directory that the end record points at into a table of records in memory. The loader
 * seeks to the stored offset once, then works strictly forward: scan past a signature, read the
 * fixed fields, take arena space, read the variable bytes in behind them. The end record must
 * therefore be in place first, and the reader's position must not be moved during the loop.
 */
#include "archive/central_directory.h"

#include <string.h>

#include "archive/archive_reader.h"
#include "console/console.h"

namespace archive {

const zip::EntryRecord** EntryTable = nullptr;
uint16_t EntryCount = 0;

namespace {
EntryArena g_arena;
}  // namespace

void* EntryArena::Take(size_t size) {
  // A record of 47 bytes takes 48, so next_ and free_ stay even from one record to the next.
  size = (size + 1) & ~static_cast<size_t>(1);
  // What is left of the current block is given up here; a record never spans two blocks.
  if (size > free_) {
    size_t block_size = size < kMinimumBlock ? kMinimumBlock : size;
    void* block =
        platform::Os().Allocate(block_size, platform::MemoryKind::kSystemBlock);
    // The current block stays in use after this fallback, so a later, smaller record may still fit
    // in it.
    if (block == nullptr) {
      return platform::Os().Allocate(size, platform::MemoryKind::kSmallHeap);
    }
    block_ = static_cast<uint8_t*>(block);
    next_ = 0;
    free_ = block_size;
  }
  void* taken = block_ + next_;
  next_ += size;
  free_ -= size;
  return taken;
}

void LoadCentralDirectory(const EndRecord& end_record) {
  uint16_t count = end_record.totalEntries();
  // An empty directory still gets one slot, so nullptr can only mean that memory ran out.
  EntryTable = static_cast<const zip::EntryRecord**>(
      platform::Os().Allocate(sizeof(zip::EntryRecord*) * (count ? count : 1u),
                              platform::MemoryKind::kSmallHeap));
  if (EntryTable == nullptr) console::FatalError(5, "Insufficient Memory");
  Seek(end_record.centralDirectoryOffset(), platform::SeekOrigin::kStart);

  for (uint16_t i = 0; i < count; ++i) {
    ScanForSignature(zip::SignatureKind::kCentralHeader);
    zip::EntryRecord fixed;
    // A header cut off by the end of the file is the same damage as a missing
    // one: loading fields that were never read would be worse.
    if (Read(&fixed, zip::kCentralFixedSize) != zip::kCentralFixedSize) {
      ReportDamagedArchive(51);
    }
    // The three 16-bit lengths add up to at most 196,605, so the cast to 32 bits below loses
    // nothing.
    size_t variable = fixed.VariableLength();
    auto* record = static_cast<zip::EntryRecord*>(
        g_arena.Take(sizeof(zip::EntryRecord) + variable));
    if (record == nullptr) console::FatalError(6, "Insufficient Memory");
    memcpy(record, &fixed, sizeof(zip::EntryRecord));
    if (Read(record + 1, static_cast<uint32_t>(variable)) != variable) {
      ReportDamagedArchive(51);
    }
    EntryTable[i] = record;
  }
  // Set only once every slot is filled.
  EntryCount = count;
}

namespace internal {

void ResetArchive() {
  ArchivePath.Discard();
  UseArchiveHandle(platform::kNoHandle);
  TheEndRecord = {nullptr, 0};
  ConfirmRequired = false;
  EntryTable = nullptr;
  EntryCount = 0;
  // Without a fresh arena the next load would pack records into blocks the caller has freed.
  g_arena = EntryArena();
}

}  // namespace internal
}  // namespace archive

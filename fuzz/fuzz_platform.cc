/*
 * Serves the platform calls from memory: the archive and the list are byte strings with a read
 * position each, and device names the platform knows all open as one sink handle. A fuzz target
 * installs the platform, calls ResetRun and Load, sets exit_point with setjmp and runs the code
 * under test, then calls ResetRun and ReleaseAll.
 */
#include "fuzz_platform.h"

#include <stdlib.h>
#include <string.h>

#include "archive/central_directory.h"
#include "console/run_settings.h"
#include "driver/file_selection.h"
#include "extract/entry_spans.h"
#include "extract/output_sink.h"
#include "platform/posix_platform.h"
#include "zip/crc32.h"

namespace fuzz {

void FuzzPlatform::Load(std::string archive, std::string list) {
  archive_ = {std::move(archive), 0};
  list_ = {std::move(list), 0};
}

// Frees what a run left allocated, since the jump out of Exit skips any releases still to come.
void FuzzPlatform::ReleaseAll() {
  for (void* block : blocks_) free(block);
  blocks_.clear();
}

bool FuzzPlatform::OwnExecutablePath(const char** path) {
  *path = kArchivePath;
  return true;
}

platform::Handle FuzzPlatform::OpenExisting(const char* path) {
  if (strcmp(path, kArchivePath) == 0) {
    archive_.position = 0;
    return kArchive;
  }
  if (strcmp(path, kListPath) == 0) {
    list_.position = 0;
    return kListFile;
  }
  return platform::kNoHandle;
}

platform::Handle FuzzPlatform::OpenDevice(const char* name) {
  return platform::DevicePathFor(name) ? kSink : platform::kNoHandle;
}

FuzzPlatform::File* FuzzPlatform::FileFor(platform::Handle handle) {
  if (handle == kArchive) return &archive_;
  if (handle == kListFile) return &list_;
  return nullptr;
}

uint32_t FuzzPlatform::Read(platform::Handle handle, void* buffer,
                            uint32_t count) {
  File* file = FileFor(handle);
  // Seek may leave the position past the end; testing it first keeps the subtraction below from
  // wrapping.
  if (file == nullptr || file->position >= file->bytes.size()) return 0;
  size_t available = file->bytes.size() - file->position;
  size_t taken = count < available ? count : available;
  memcpy(buffer, file->bytes.data() + file->position, taken);
  file->position += taken;
  return static_cast<uint32_t>(taken);
}

bool FuzzPlatform::Seek(platform::Handle handle, int64_t distance,
                        platform::SeekOrigin origin, uint32_t* position) {
  File* file = FileFor(handle);
  if (file == nullptr) return false;
  int64_t base = origin == platform::SeekOrigin::kStart ? 0
                 : origin == platform::SeekOrigin::kCurrent
                     ? static_cast<int64_t>(file->position)
                     : static_cast<int64_t>(file->bytes.size());
  int64_t target = base + distance;
  // Positions must fit 32 bits, but may pass the end: 5 beyond the end of 10 bytes gives 15, and
  // the next Read returns 0.
  if (target < 0 || target > static_cast<int64_t>(UINT32_MAX)) return false;
  file->position = static_cast<size_t>(target);
  *position = static_cast<uint32_t>(target);
  return true;
}

void* FuzzPlatform::Allocate(size_t size, platform::MemoryKind) {
  void* block = malloc(size ? size : 1);
  if (block) blocks_.insert(block);
  return block;
}

void* FuzzPlatform::Reallocate(void* block, size_t size) {
  void* grown = realloc(block, size ? size : 1);
  // A failed realloc leaves the old block valid, so it stays tracked.
  if (grown) {
    blocks_.erase(block);
    blocks_.insert(grown);
  }
  return grown;
}

void FuzzPlatform::Release(void* block) {
  // Null and untracked pointers erase nothing and are not freed.
  if (blocks_.erase(block)) free(block);
}

void FuzzPlatform::Exit(int code) {
  // The 0x100 bit keeps Exit(0) apart from Exit(1), as longjmp turns a value of 0 into 1.
  longjmp(exit_point, 0x100 | (code & 0xFF));
}

FuzzPlatform& InstallFuzzPlatform() {
  static FuzzPlatform* fuzz_platform = [] {
    auto* created = new FuzzPlatform;
    platform::internal::SetPlatform(created);
    zip::BuildCrcTable();
    return created;
  }();
  return *fuzz_platform;
}

void ResetRun() {
  console::internal::ResetSettings();
  driver::internal::ResetSelection();
  archive::internal::ResetArchive();
  extract::internal::ResetOutput();
  extract::internal::ForgetSpans();
}

}  // namespace fuzz

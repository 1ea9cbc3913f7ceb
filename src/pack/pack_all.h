// Packs every entry of a run into the archive, in order. Small entries are
// packed ahead by worker threads, each with its own packer, into memory;
// the archive itself is written by the calling thread alone, entry after
// entry (a large entry's shrinking measured on one thread more), so the file
// is the same whatever the number of threads.
#ifndef VORDEX_PACK_PACK_ALL_H_
#define VORDEX_PACK_PACK_ALL_H_

#include <stdint.h>

#include <string>
#include <vector>

#include "pack/pack_entry.h"
#include "pack/progress.h"
#include "pack/zip_writer.h"

namespace pack {

// Entries up to this size go to the workers; larger ones are packed by the
// calling thread, straight into the archive.
inline constexpr uint64_t kParallelEntryLimit = 1 << 20;

struct PackTotals {
  uint64_t uncompressed = 0;
  uint64_t packed = 0;
};

// The threads to use when none are asked for: one per processor, up to 16.
int DefaultThreadCount();

// Packs `items` in order with up to `threads` threads (1: the calling one
// only); those the system cannot start are done without. False with `error`
// for the first entry, in order, that cannot be packed, memory running out
// on any thread included; nothing after it is written.
[[nodiscard]] bool PackAll(std::vector<PackItem>& items,
                           const PackSettings& settings, int threads,
                           ArchiveWriter& writer, Progress& progress,
                           PackTotals* totals, std::string* error);

}  // namespace pack

#endif  // VORDEX_PACK_PACK_ALL_H_

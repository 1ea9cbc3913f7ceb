// Packs one entry: a first run over its bytes takes the CRC-32 and measures
// every method the settings allow, a second run writes the smallest. Entries
// copied from another archive pass through unchanged.
#ifndef VORDEX_PACK_PACK_ENTRY_H_
#define VORDEX_PACK_PACK_ENTRY_H_

#include <stdint.h>

#include <functional>
#include <memory>
#include <string>

#include "pack/byte_source.h"
#include "pack/implode.h"
#include "pack/zip_writer.h"

namespace pack {

enum class Method { kBest, kImplode, kShrink, kStore };

struct PackSettings {
  Method method = Method::kBest;
  ImplodeEffort effort;
};

struct PackItem {
  // Name, time, date, attributes; the method, flags, sizes and CRC of a
  // copied entry. The rest is filled in by PackEntry.
  EntryHeader header;
  std::unique_ptr<ByteSource> source;
  // The source holds the entry's compressed bytes, to be copied as they are.
  bool copy_as_is = false;
  // Checked against the data of a stored entry that is copied.
  bool check_crc = false;
  std::string origin;  // the path or archive entry shown in messages
  uint64_t size_hint = 0;  // the expected size, for the progress line
};

struct PackResult {
  uint16_t method = 0;
  uint64_t uncompressed_size = 0;
  uint64_t compressed_size = 0;
};

// Called now and then with the work done of `total` (both runs count) and,
// while the entry is written, the bytes read and written so far for the
// ratio (both 0 before). May be empty.
using ProgressFunction =
    std::function<void(uint64_t done, uint64_t total, uint64_t read, uint64_t written)>;

// False with `error` set when the entry cannot be packed.
[[nodiscard]] bool PackEntry(PackItem& item, const PackSettings& settings, ArchiveWriter& writer,
                             const ProgressFunction& progress, PackResult* result,
                             std::string* error);

}  // namespace pack

#endif  // VORDEX_PACK_PACK_ENTRY_H_

// Reads an existing ZIP archive for --from: its entries and comment. Entries
// that the builder cannot carry over (encrypted ones, methods other than
// stored, shrunk, imploded and deflated, ZIP64) are refused by name before
// anything is written.
#ifndef VORDEX_PACK_FROM_ARCHIVE_H_
#define VORDEX_PACK_FROM_ARCHIVE_H_

#include <stdint.h>

#include <string>
#include <vector>

#include "zip/entry_record.h"

namespace pack {

struct ArchiveEntry {
  // The central header's fields as stored; the name, extra field and
  // comment lengths describe the archive read, not `name`.
  zip::EntryRecord record;
  std::string name;
  uint64_t data_offset = 0;  // of the compressed bytes in the archive file
};

// False with `error` when the archive cannot be read or holds an entry that
// cannot be carried over. Folder entries are left out.
[[nodiscard]] bool ReadArchive(const std::string& path,
                               std::vector<ArchiveEntry>* entries,
                               std::vector<uint8_t>* comment,
                               std::string* error);

}  // namespace pack

#endif  // VORDEX_PACK_FROM_ARCHIVE_H_

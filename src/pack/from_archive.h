// Reads an existing ZIP archive for --from: its entries and comment. Entries
// that the builder cannot carry over (encrypted ones, methods other than
// stored, shrunk, imploded and deflated, ZIP64) are refused by name before
// anything is written.
#ifndef VORDEX_PACK_FROM_ARCHIVE_H_
#define VORDEX_PACK_FROM_ARCHIVE_H_

#include <stdint.h>

#include <string>
#include <vector>

namespace pack {

struct ArchiveEntry {
  std::string name;
  uint16_t version_made_by = 0;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint16_t mod_time = 0;
  uint16_t mod_date = 0;
  uint32_t crc32 = 0;
  uint32_t compressed_size = 0;
  uint32_t uncompressed_size = 0;
  uint32_t external_attributes = 0;
  uint64_t data_offset = 0;  // of the compressed bytes in the archive file
};

// False with `error` when the archive cannot be read or holds an entry that
// cannot be carried over. Folder entries are left out.
[[nodiscard]] bool ReadArchive(const std::string& path, std::vector<ArchiveEntry>* entries,
                               std::vector<uint8_t>* comment, std::string* error);

}  // namespace pack

#endif  // VORDEX_PACK_FROM_ARCHIVE_H_

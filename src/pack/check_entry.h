// An entry of another archive is decoded before it is copied or packed again:
// what the archive would extract must be what its central header states, so
// that the builder never passes on damage it could have seen.
#ifndef VORDEX_PACK_CHECK_ENTRY_H_
#define VORDEX_PACK_CHECK_ENTRY_H_

#include <string>

#include "pack/from_archive.h"

namespace pack {

// Decodes the entry of `path` (stored, shrunk, imploded with our decoders,
// deflated with zlib) and compares the CRC-32 and size of the result with
// the entry's. False with `error` naming the entry when they differ or the
// data cannot be decoded.
[[nodiscard]] bool CheckEntryData(const std::string& path,
                                  const ArchiveEntry& entry,
                                  std::string* error);

}  // namespace pack

#endif  // VORDEX_PACK_CHECK_ENTRY_H_

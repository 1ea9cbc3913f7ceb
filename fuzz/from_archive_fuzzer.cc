// The builder's reader of existing archives (--from) on arbitrary bytes: the
// end record, the central directory, the local headers, and every entry
// decoded and checked as vordex-pack does before it copies anything.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "pack/check_entry.h"
#include "pack/from_archive.h"
#include "zip/crc32.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool crc_table_built = (zip::BuildCrcTable(), true);
  (void)crc_table_built;
  // The reader takes a path, as the builder gets one on its command line.
  int fd = memfd_create("from_archive", MFD_CLOEXEC);
  if (fd < 0) abort();
  for (size_t written = 0; written < size;) {
    ssize_t n = write(fd, data + written, size - written);
    if (n <= 0) abort();
    written += static_cast<size_t>(n);
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  std::vector<pack::ArchiveEntry> entries;
  std::vector<uint8_t> comment;
  std::string error;
  if (pack::ReadArchive(path, &entries, &comment, &error)) {
    for (const pack::ArchiveEntry& entry : entries) {
      // What the reader lets through lies inside the file and has a name
      // the system can be given.
      if (entry.data_offset + entry.record.compressedSize > size) abort();
      if (entry.name.find('\0') != std::string::npos) abort();
      if (!pack::CheckEntryData(path, entry, &error) && error.empty())
        abort();
    }
  } else if (error.empty()) {
    abort();
  }
  close(fd);
  return 0;
}

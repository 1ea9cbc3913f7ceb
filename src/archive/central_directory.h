// The whole central directory, read into memory before anything is extracted:
// one zip::EntryRecord per central header, in directory order, packed into
// blocks by the EntryArena and reached through the EntryTable.
#ifndef VORDEX_ARCHIVE_CENTRAL_DIRECTORY_H_
#define VORDEX_ARCHIVE_CENTRAL_DIRECTORY_H_

#include <stddef.h>
#include <stdint.h>

#include "archive/end_record.h"
#include "zip/entry_record.h"

namespace archive {

// `EntryCount` references, index i holding the i-th central header.
extern const zip::EntryRecord** EntryTable;
extern uint16_t EntryCount;

// Loads exactly `totalEntries` headers from the stored offset. Stray bytes
// before a header are passed over; ends the run with fatal error 51 when the
// file ends first (also inside a header), 5 or 6 when memory runs out.
void LoadCentralDirectory(const EndRecord& end_record);

// Packs records one after another into system blocks of at least 2,048
// bytes, so a directory of many small entries costs one allocation per block.
class EntryArena {
 public:
  static constexpr size_t kMinimumBlock = 2048;
  // `size` bytes, rounded up to keep every record on an even address; falls
  // back to the small-object heap when no block can be had; nullptr when
  // neither gives the memory.
  void* Take(size_t size);

 private:
  uint8_t* block_ = nullptr;
  size_t next_ = 0;
  size_t free_ = 0;
};

namespace internal {
// Forgets the archive, its end record and directory, so that one process can
// load archives again and again (fuzzing). The memory is the caller's to free.
void ResetArchive();
}  // namespace internal

}  // namespace archive

#endif  // VORDEX_ARCHIVE_CENTRAL_DIRECTORY_H_

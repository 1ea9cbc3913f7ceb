// The per-entry driver: refuses what it cannot handle, finds the data behind
// the local header, makes the output ready, runs the entry's method, and gives
// the CRC verdict, the page feed, the time stamp and the close.
#ifndef VORDEX_EXTRACT_EXTRACT_ENTRY_H_
#define VORDEX_EXTRACT_EXTRACT_ENTRY_H_

#include <stdint.h>

#include "zip/entry_record.h"

namespace extract {

// The two work buffers, allocated once before the entry loop; the decoders
// use WorkBufferSize bytes of each. InputBuffer holds kStoredExtra bytes more,
// for stored data alone: it is copied in pieces of 64 KiB at the largest
// size, which a file system writes far faster than pieces of 62 KiB (every
// other one of those starts in the middle of a page). The archive's read-ahead
// is a page smaller to make up for them.
inline constexpr uint32_t kStoredExtra = 2048;
extern uint8_t* InputBuffer;
extern uint8_t* OutputWindow;
extern uint32_t WorkBufferSize;

// All outcomes show on the console, in WarningIssued and in CrcErrorCount.
void ExtractEntry(const zip::EntryRecord& entry);

// Expects the archive at the entry's stored local-header offset; finds the
// header by its signature (its position goes to `header_at`), leaves the
// archive at the first data byte, and returns true when the header's CRC-32
// differs from the entry's (or the header is cut short by the end of the
// file).
bool CheckLocalHeader(const zip::EntryRecord& entry, uint32_t* header_at);

// Method 0: the compressed bytes as they are, through the whole input buffer.
void CopyStored(const zip::EntryRecord& entry);

// The progress line every method starts with; `label` is 13 characters.
void ShowProgress(const char* label);

}  // namespace extract

#endif  // VORDEX_EXTRACT_EXTRACT_ENTRY_H_

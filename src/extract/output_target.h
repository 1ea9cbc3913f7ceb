// Makes the current entry's output ready according to the run mode: a file
// (with the existing-file question, -o, -n, directories and attributes), no
// output when testing, the console, or a printer or serial device.
#ifndef VORDEX_EXTRACT_OUTPUT_TARGET_H_
#define VORDEX_EXTRACT_OUTPUT_TARGET_H_

#include <stdint.h>

#include "zip/entry_record.h"

namespace extract {

// True when OutputFile is ready; false when the entry is to be skipped (the
// user declined, -n found the file not older, the name is unsafe, or the
// target failed to open, each with its message where there is one).
bool OpenOutput(const zip::EntryRecord& entry);

// Creates every missing directory on the way to the entry's output file with
// its whole stored path under OutputPath, outermost first. Failures are left
// to the open that follows.
void MakeDirectories(const zip::EntryRecord& entry);

namespace internal {
// A stored name that -d must not follow out of the output folder: one that
// starts with '/' or has a ".." component.
bool IsUnsafePath(const char* name);

// For an entry made on Unix, the permission bits of its stored mode (the
// upper half of externalAttributes); kNoUnixPermissions for other hosts and
// for an empty mode, where the attribute word decides.
uint16_t UnixPermissions(const zip::EntryRecord& entry);
}  // namespace internal

}  // namespace extract

#endif  // VORDEX_EXTRACT_OUTPUT_TARGET_H_

// The program's own executable as the archive: its one read handle, the
// position that handle is at, counted reads, positioned seeks and the forward
// scan for a header signature. Every position stored in the archive is an
// absolute position in this file.
#ifndef VORDEX_ARCHIVE_ARCHIVE_READER_H_
#define VORDEX_ARCHIVE_ARCHIVE_READER_H_

#include <stddef.h>
#include <stdint.h>

#include "platform/platform.h"
#include "platform/text.h"
#include "zip/zip_format.h"

namespace archive {

// The executable's path with every '\' turned into '/'; shown in messages.
// The file itself is opened by the path as the system gave it.
extern platform::Text ArchivePath;
extern platform::Handle ArchiveHandle;
// The position of the next byte Read delivers. Every read adds the bytes
// delivered and every seek stores the position reached. Reads are served from
// a read-ahead buffer, so the system's own file pointer may stand further on.
extern uint32_t ArchivePosition;

// The four bytes of a header signature. They are unmasked at run time so that
// the stub's own code never holds an end-record signature that the backward
// search could take for the archive's.
void GetSignature(zip::SignatureKind kind, uint8_t bytes[zip::kSignatureSize]);

// Opens `own_path` as the archive, writes the "Searching EXE: " line (left
// open) and returns the file's size. Ends the run with fatal error 3 when the
// file cannot be opened.
uint32_t OpenArchive(const char* own_path);

// Makes `handle` the archive, at position 0 (OpenArchive does this).
void UseArchiveHandle(platform::Handle handle);

// Moves to `distance` from `origin` and returns the new ArchivePosition. A
// seek within the bytes already read ahead makes no system call; a seek the
// system refuses leaves the position as it was.
uint32_t Seek(int64_t distance, platform::SeekOrigin origin);

// Reads up to `count` bytes; returns how many arrived (0 on failure).
uint32_t Read(void* destination, uint32_t count);

// Reads on, byte by byte, until the signature has passed; the archive is
// then positioned just behind it. A byte that breaks a partial match is not
// tried again as a first byte. Ends the run with fatal error 51 at the end of
// the file or on a failed read.
void ScanForSignature(zip::SignatureKind kind);

// The place just past the first whole occurrence of `pattern` inside the
// block, or nullptr. An empty pattern is found at the block's start.
const uint8_t* FindPattern(const uint8_t* block, size_t block_length,
                           const uint8_t* pattern, size_t pattern_length);

void CloseArchive();

// Ends the run with fatal error `number`: the archive path and " - error in
// ZIP", followed by `hint`.
[[noreturn]] void ReportDamagedArchive(uint16_t number, const char* hint = "");

}  // namespace archive

#endif  // VORDEX_ARCHIVE_ARCHIVE_READER_H_

// The end-of-central-directory record: found by a backward search from the
// end of the executable, kept with the archive comment for the whole run, and
// the comment shown (and, when it holds 0x13, confirmed) before anything is
// extracted.
#ifndef VORDEX_ARCHIVE_END_RECORD_H_
#define VORDEX_ARCHIVE_END_RECORD_H_

#include <stddef.h>
#include <stdint.h>

#include "zip/zip_format.h"

namespace archive {

// The 22-byte record exactly as found, followed by the comment bytes that
// could be read (`comment_read` of them; fewer than `commentLength` when the
// comment runs past the end of the file).
struct EndRecord {
  const uint8_t* bytes;
  uint32_t comment_read;

  uint16_t totalEntries() const { return Word(zip::kEndTotalEntriesAt); }
  uint32_t centralDirectoryOffset() const {
    return Word(zip::kEndDirectoryOffsetAt) |
           static_cast<uint32_t>(Word(zip::kEndDirectoryOffsetAt + 2)) << 16;
  }
  uint16_t commentLength() const { return Word(zip::kEndCommentLengthAt); }
  const uint8_t* comment() const { return bytes + zip::kEndRecordSize; }

 private:
  uint16_t Word(size_t at) const {
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
  }
};

extern EndRecord TheEndRecord;
// Set while the comment is shown when it holds the byte 0x13.
extern bool ConfirmRequired;

// Finds the end record in a file of `file_size` bytes, copies it with its
// comment, shows the comment, asks for confirmation when the comment demands
// it and the run is not a test, and ends the "Searching EXE: " line. Ends the
// run with fatal error 2 (file too short), 3 (no record), 8 (no memory) or
// exit code 12 (the user declined).
void FindEndRecord(uint32_t file_size);

// Writes the comment byte by byte: 0x13 is not shown and sets
// ConfirmRequired; ESC is shown only with option q.
void ShowComment(const uint8_t* comment, size_t count);

namespace internal {
inline constexpr uint32_t kScanWindow = 1024;
inline constexpr uint32_t kScanStep = 1002;
// The position of the last end-record signature with at least 18 bytes after
// it, searched backwards in windows of at most 1,024 bytes, with the 22 bytes
// found there copied to `record`; -1 when there is none. Ends the run with
// fatal error 2 when the file is shorter than 22 bytes.
int64_t SearchEndRecord(uint32_t file_size,
                        uint8_t record[zip::kEndRecordSize]);
}  // namespace internal

}  // namespace archive

#endif  // VORDEX_ARCHIVE_END_RECORD_H_

/*
 * Locates the end record by reading overlapping windows from the end of the file towards its
 * start, then keeps a copy of it with the archive comment behind it. Showing the comment can set
 * ConfirmRequired, which decides whether the user is asked before the run goes on. The directory
 * loader later takes its count and offset from TheEndRecord, so FindEndRecord has to come before
 * it.
 */
#include "archive/end_record.h"

#include <string.h>

#include "archive/archive_reader.h"
#include "console/console.h"
#include "console/run_settings.h"

namespace archive {

EndRecord TheEndRecord = {nullptr, 0};
bool ConfirmRequired = false;

namespace {

constexpr uint8_t kConfirmByte = 0x13;
constexpr uint8_t kEscape = 0x1B;

}  // namespace

namespace internal {

// For a file of 5,000 bytes the first window starts at 3,976 and finds signatures starting at
// 3,976 to 4,978; the next starts at 2,974 and reaches up to 3,976. Stepping by 1,002 thus leaves
// no gap, although a record may lie across two windows.
int64_t SearchEndRecord(uint32_t file_size,
                        uint8_t record[zip::kEndRecordSize]) {
  uint32_t window = file_size < kScanWindow ? file_size : kScanWindow;
  if (window < zip::kEndRecordSize) ReportDamagedArchive(2);
  uint8_t signature[zip::kSignatureSize];
  GetSignature(zip::SignatureKind::kEndRecord, signature);

  static uint8_t scan_buffer[kScanWindow];
  int64_t start = file_size - window;
  // Only a signature that starts in the first `searched` - 4 bytes has its
  // whole record inside the window.
  int64_t searched = window - (zip::kEndRecordSize - zip::kSignatureSize);
  for (;;) {
    Seek(start, platform::SeekOrigin::kStart);
    uint32_t got =
        Read(scan_buffer, static_cast<uint32_t>(searched) +
                              (zip::kEndRecordSize - zip::kSignatureSize));
    // After a short read only a record read whole may count.
    constexpr uint32_t kTail = zip::kEndRecordSize - zip::kSignatureSize;
    // If only 100 bytes arrive, 82 are searched; with 18 or fewer, none are and the window counts
    // as having no match.
    size_t usable = got > kTail ? got - kTail : 0;
    if (usable > static_cast<size_t>(searched))
      usable = static_cast<size_t>(searched);
    const uint8_t* found = nullptr;
    // Goes on after a match, because the last one in the window is wanted, not the first.
    for (const uint8_t* from = scan_buffer;;) {
      const uint8_t* past =
          FindPattern(from, usable - static_cast<size_t>(from - scan_buffer),
                      signature, zip::kSignatureSize);
      if (past == nullptr) break;
      found = past - zip::kSignatureSize;
      from = past;
    }
    if (found) {
      memcpy(record, found, zip::kEndRecordSize);
      return start + (found - scan_buffer);
    }
    if (start == 0) return -1;
    start -= kScanStep;
    // The last window is cut to fit: a start of -32 becomes 0 and searched drops from 1,006 to
    // 974, so the read still ends where the uncut window would have ended.
    if (start < 0) {
      searched += start;
      start = 0;
    }
  }
}

}  // namespace internal

// Only ever sets ConfirmRequired, never clears it, so the caller must test it after this returns.
void ShowComment(const uint8_t* comment, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    uint8_t byte = comment[i];
    if (byte == kConfirmByte) {
      ConfirmRequired = true;
      continue;
    }
    if (byte == kEscape && !console::ShowCommentEscapes) continue;
    console::WriteChar(static_cast<char>(byte));
  }
}

void FindEndRecord(uint32_t file_size) {
  uint8_t record[zip::kEndRecordSize];
  int64_t at = internal::SearchEndRecord(file_size, record);
  if (at < 0) ReportDamagedArchive(3, " use ArcMend");
  // Low byte first: 0x05 followed by 0x01 is 0x0105, a comment of 261 bytes and a block of 283.
  uint16_t comment_length =
      static_cast<uint16_t>(record[zip::kEndCommentLengthAt] |
                            record[zip::kEndCommentLengthAt + 1] << 8);
  uint8_t* block = static_cast<uint8_t*>(platform::Os().Allocate(
      zip::kEndRecordSize + comment_length, platform::MemoryKind::kSmallHeap));
  if (block == nullptr) console::FatalError(8, "Insufficient Memory");
  memcpy(block, record, zip::kEndRecordSize);
  TheEndRecord.bytes = block;
  // Stays 0 when there is no comment, so the count never covers bytes that were not read.
  TheEndRecord.comment_read = 0;

  if (comment_length != 0) {
    // The search leaves the archive positioned at the end of its last window read, not behind the
    // record.
    Seek(at + zip::kEndRecordSize, platform::SeekOrigin::kStart);
    // A comment that runs past the end of the file is shown as far as it
    // exists; the bytes beyond were never read and are never shown.
    TheEndRecord.comment_read =
        Read(block + zip::kEndRecordSize, comment_length);
    console::WriteText(" - ");
    ShowComment(block + zip::kEndRecordSize, TheEndRecord.comment_read);
    if (ConfirmRequired && console::RunMode != console::Mode::kTest) {
      console::WriteText("\r\nDo you want to extract these files now (y/n)? ");
      if (!console::AskYesNo()) console::EndProcess(12);
    }
  }
  console::NewLine();
}

}  // namespace archive

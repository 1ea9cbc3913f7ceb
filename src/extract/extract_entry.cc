#include "extract/extract_entry.h"

#include <string.h>

#include "archive/archive_reader.h"
#include "decompress/decompress_io.h"
#include "decompress/explode.h"
#include "decompress/unshrink.h"
#include "driver/console.h"
#include "driver/run_settings.h"
#include "extract/crc32.h"
#include "extract/output_sink.h"
#include "extract/output_target.h"

namespace extract {

uint8_t* InputBuffer = nullptr;
uint8_t* OutputWindow = nullptr;
uint32_t WorkBufferSize = 0;

namespace {

constexpr uint16_t kHighestMethod = 6;
constexpr uint16_t kHighestVersion = 11;
constexpr size_t kLocalFieldsSize = 26;  // the local header after its signature
constexpr size_t kAvColumn = 12;
constexpr char kEndOfFileText[] = "End of File - Press any key to continue";

bool IsSupported(const archive::EntryRecord& entry) {
  return (entry.method <= 1 || entry.method == kHighestMethod) &&
         entry.versionNeeded <= kHighestVersion;
}

uint16_t LittleWord(const uint8_t* at) {
  return static_cast<uint16_t>(at[0] | at[1] << 8);
}

uint32_t LittleLong(const uint8_t* at) {
  return LittleWord(at) | static_cast<uint32_t>(LittleWord(at + 2)) << 16;
}

// The decoders read the archive at its current position and write through
// the sink, so extracting, testing and showing share one decoding loop.
class ArchiveSource final : public decompress::CompressedSource {
 public:
  uint32_t Read(uint8_t* buffer, uint32_t count) override {
    return archive::Read(buffer, count);
  }
};

class EntrySink final : public decompress::OutputSink {
 public:
  void Write(const uint8_t* block, uint32_t length) override {
    WriteOutput(block, length);
  }
};

void RunDecoder(const archive::EntryRecord& entry) {
  ArchiveSource source;
  EntrySink sink;
  decompress::WorkBuffers buffers = {InputBuffer, OutputWindow, WorkBufferSize};
  if (entry.method == archive::kMethodShrunk) {
    ShowProgress("UnShrinking: ");
    decompress::UnshrinkResult result =
        decompress::Unshrink(source, sink, buffers, entry.compressedSize,
                             entry.uncompressedSize);
    if (result != decompress::UnshrinkResult::kEndOfData) {
      driver::Warning(19, "Invalid Shrunk file");
      driver::NewLine();
    }
    decompress::FinishUnshrink();
    return;
  }
  ShowProgress("  Exploding: ");
  switch (decompress::ExplodeEntry(source, sink, buffers, entry.flags,
                                   entry.compressedSize,
                                   entry.uncompressedSize)) {
    case decompress::ExplodeResult::kDecoded:
      break;
    case decompress::ExplodeResult::kBadLiteralTree:
      driver::Warning(1, "file has bad table");
      driver::NewLine();
      break;
    case decompress::ExplodeResult::kBadLengthOrDistanceTree:
      driver::Warning(2, "file has bad table");
      driver::NewLine();
      break;
  }
}

void PauseAtEndOfFile() {
  driver::WriteChar('\r');
  driver::WriteText(kEndOfFileText);
  // Any key will do, and with no keyboard there is nothing to wait for.
  (void)platform::Os().ReadKey();
  EraseLine(kEndOfFileText, 0);
}

void GiveCrcVerdict(const archive::EntryRecord& entry) {
  if (~RunningCrc != entry.crc32) {
    ++driver::CrcErrorCount;
    driver::Warning(15, "file fails CRC check");
    return;
  }
  bool testing = driver::RunMode == driver::Mode::kTest;
  if (testing) driver::WriteText("OK");
  if ((entry.flags & archive::kFlagAvMark) &&
      (testing || driver::RunMode == driver::Mode::kExtract)) {
    if (testing) {
      driver::WriteSpace();
    } else if (entry.nameLength < kAvColumn) {
      driver::WriteSpaces(static_cast<long>(kAvColumn - entry.nameLength));
    }
    driver::WriteText("-AV");
  }
}

}  // namespace

void ShowProgress(const char* label) {
  bool testing = driver::RunMode == driver::Mode::kTest;
  driver::WriteText(testing ? "Testing: " : label);
  driver::WriteText(OutputFile.path.c_str());
  driver::WriteText("  ");
  switch (driver::RunMode) {
    case driver::Mode::kTest: {
      long column = driver::CreateDirectories ? 40 : 12;
      driver::WriteSpaces(column - static_cast<long>(OutputFile.path.size()));
      break;
    }
    case driver::Mode::kConsole:
      driver::WriteText("<to console>");
      driver::NewLine();
      driver::NewLine();
      break;
    case driver::Mode::kPrinter:
      driver::WriteText("<to printer>  ");
      break;
    case driver::Mode::kExtract:
      break;
  }
}

bool CheckLocalHeader(const archive::EntryRecord& entry) {
  archive::ScanForSignature(archive::SignatureKind::kLocalHeader);
  uint8_t fields[kLocalFieldsSize] = {};
  uint32_t got = archive::Read(fields, kLocalFieldsSize);
  // Lengths missing from a header cut short count as zero; such a header is
  // inconsistent, and the data read that follows finds the end of the file.
  archive::Seek(LittleWord(fields + 22) + LittleWord(fields + 24),
                platform::SeekOrigin::kCurrent);
  return got != kLocalFieldsSize || LittleLong(fields + 10) != entry.crc32;
}

void CopyStored(const archive::EntryRecord& entry) {
  ShowProgress(" Extracting: ");
  OutputTotal = entry.uncompressedSize;
  uint32_t remaining = entry.compressedSize;
  while (remaining != 0) {
    uint32_t got = archive::Read(
        InputBuffer, remaining < WorkBufferSize ? remaining : WorkBufferSize);
    if (got == 0) break;
    remaining -= got;
    WriteOutput(InputBuffer, got);
  }
}

void ExtractEntry(const archive::EntryRecord& entry) {
  if (!IsSupported(entry)) {
    driver::Warning(11, "I don't know how to handle: ");
    driver::WriteBlock(entry.name(), entry.nameLength);
    driver::NewLine();
    return;
  }
  if (entry.flags & archive::kFlagEncrypted) {
    driver::Warning(12, "Skipping encrypted file: ");
    driver::WriteBlock(entry.name(), entry.nameLength);
    driver::NewLine();
    return;
  }
  archive::Seek(entry.localHeaderOffset, platform::SeekOrigin::kStart);
  if (CheckLocalHeader(entry)) {
    driver::Warning(13, "inconsistent local header for file: ");
    driver::WriteBlock(entry.name(), entry.nameLength);
    driver::NewLine();
  }
  if (!OpenOutput(entry)) return;

  RunningCrc = kCrcPreset;
  if (entry.method == archive::kMethodStored) {
    CopyStored(entry);
  } else {
    OutputTotal = entry.uncompressedSize;
    RunDecoder(entry);
  }
  if (driver::MorePaging && !SkipFile) PauseAtEndOfFile();
  GiveCrcVerdict(entry);
  driver::NewLine();

  if (driver::RunMode == driver::Mode::kPrinter && driver::PrinterMode != 2) {
    (void)platform::Os().Write(OutputFile.handle, "\f\r", 2);
  }
  platform::Os().SetFileTime(OutputFile.handle, entry.modDate, entry.modTime);
  if (driver::RunMode == driver::Mode::kExtract ||
      driver::RunMode == driver::Mode::kPrinter) {
    platform::Os().Close(OutputFile.handle);
  }
}

}  // namespace extract

#include "extract/extract_entry.h"

#include <string.h>

#include "archive/archive_reader.h"
#include "console/console.h"
#include "console/run_settings.h"
#include "decompress/decompress_io.h"
#include "decompress/explode.h"
#include "decompress/unshrink.h"
#include "extract/entry_spans.h"
#include "extract/output_sink.h"
#include "extract/output_target.h"
#include "zip/crc32.h"
#include "zip/shown_name.h"

namespace extract {

uint8_t* InputBuffer = nullptr;
uint8_t* OutputWindow = nullptr;
uint32_t WorkBufferSize = 0;

namespace {

constexpr size_t kAvColumn = 12;
constexpr char kEndOfFileText[] = "End of File - Press any key to continue";

bool IsSupported(const zip::EntryRecord& entry) {
  return (entry.method <= zip::kMethodShrunk ||
          entry.method == zip::kMethodImploded) &&
         entry.versionNeeded <= zip::kHighestVersionDecoded;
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

void RunDecoder(const zip::EntryRecord& entry) {
  ArchiveSource source;
  EntrySink sink;
  decompress::WorkBuffers buffers = {InputBuffer, OutputWindow, WorkBufferSize};
  if (entry.method == zip::kMethodShrunk) {
    ShowProgress("UnShrinking: ");
    decompress::UnshrinkResult result = decompress::Unshrink(
        source, sink, buffers, entry.compressedSize, entry.uncompressedSize);
    if (result != decompress::UnshrinkResult::kEndOfData) {
      console::Warning(19, "Invalid Shrunk file");
      console::NewLine();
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
      console::Warning(1, "file has bad table");
      console::NewLine();
      break;
    case decompress::ExplodeResult::kBadLengthOrDistanceTree:
      console::Warning(2, "file has bad table");
      console::NewLine();
      break;
  }
}

void PauseAtEndOfFile() {
  console::WriteChar('\r');
  console::WriteText(kEndOfFileText);
  // Any key will do, and with no keyboard there is nothing to wait for.
  (void)console::ReadKey();
  EraseLine(kEndOfFileText, 0);
}

void GiveCrcVerdict(const zip::EntryRecord& entry) {
  if (~RunningCrc != entry.crc32) {
    ++console::CrcErrorCount;
    console::Warning(15, "file fails CRC check");
    return;
  }
  bool testing = console::RunMode == console::Mode::kTest;
  if (testing) console::WriteText("OK");
  if ((entry.flags & zip::kFlagAvMark) &&
      (testing || console::RunMode == console::Mode::kExtract)) {
    if (testing) {
      console::WriteSpace();
    } else {
      // The column is counted in what the console shows.
      const size_t shown = zip::ShownLength(entry.name(), entry.nameLength);
      if (shown < kAvColumn) {
        console::WriteSpaces(static_cast<long>(kAvColumn - shown));
      }
    }
    console::WriteText("-AV");
  }
}

}  // namespace

void ShowProgress(const char* label) {
  bool testing = console::RunMode == console::Mode::kTest;
  console::WriteText(testing ? "Testing: " : label);
  console::WriteName(OutputFile.path.c_str(), OutputFile.path.size());
  console::WriteText("  ");
  switch (console::RunMode) {
    case console::Mode::kTest: {
      long column = console::CreateDirectories ? 40 : 12;
      console::WriteSpaces(
          column - static_cast<long>(zip::ShownLength(OutputFile.path.c_str(),
                                                      OutputFile.path.size())));
      break;
    }
    case console::Mode::kConsole:
      console::WriteText("<to console>");
      console::NewLine();
      console::NewLine();
      break;
    case console::Mode::kPrinter:
      console::WriteText("<to printer>  ");
      break;
    case console::Mode::kExtract:
      break;
  }
}

bool CheckLocalHeader(const zip::EntryRecord& entry, uint32_t* header_at) {
  archive::ScanForSignature(zip::SignatureKind::kLocalHeader);
  *header_at = archive::ArchivePosition - zip::kSignatureSize;
  zip::LocalFields fields = {};
  uint32_t got = archive::Read(&fields, zip::kLocalFixedSize);
  // Lengths missing from a header cut short count as zero; such a header is
  // inconsistent, and the data read that follows finds the end of the file.
  archive::Seek(fields.nameLength + fields.extraLength,
                platform::SeekOrigin::kCurrent);
  return got != zip::kLocalFixedSize || fields.crc32 != entry.crc32;
}

void CopyStored(const zip::EntryRecord& entry) {
  ShowProgress(" Extracting: ");
  OutputTotal = entry.uncompressedSize;
  const uint32_t piece = WorkBufferSize + kStoredExtra;
  uint32_t remaining = entry.compressedSize;
  while (remaining != 0) {
    uint32_t got =
        archive::Read(InputBuffer, remaining < piece ? remaining : piece);
    if (got == 0) break;
    remaining -= got;
    WriteOutput(InputBuffer, got);
  }
}

void ExtractEntry(const zip::EntryRecord& entry) {
  if (!IsSupported(entry)) {
    console::Warning(11, "I don't know how to handle: ");
    console::WriteName(entry.name(), entry.nameLength);
    console::NewLine();
    return;
  }
  if (entry.flags & zip::kFlagEncrypted) {
    console::Warning(12, "Skipping encrypted file: ");
    console::WriteName(entry.name(), entry.nameLength);
    console::NewLine();
    return;
  }
  archive::Seek(entry.localHeaderOffset, platform::SeekOrigin::kStart);
  uint32_t header_at;
  const bool inconsistent = CheckLocalHeader(entry, &header_at);
  // Data that an earlier entry of this run has read is not read again for
  // another: many headers naming one stream would make it a bomb.
  if (!ClaimSpan(header_at,
                 uint64_t{archive::ArchivePosition} + entry.compressedSize)) {
    console::Warning(16, "Skipping overlapping entry: ");
    console::WriteName(entry.name(), entry.nameLength);
    console::NewLine();
    return;
  }
  if (inconsistent) {
    console::Warning(13, "inconsistent local header for file: ");
    console::WriteName(entry.name(), entry.nameLength);
    console::NewLine();
  }
  if (!OpenOutput(entry)) return;

  RunningCrc = zip::kCrcPreset;
  if (entry.method == zip::kMethodStored) {
    CopyStored(entry);
  } else {
    OutputTotal = entry.uncompressedSize;
    RunDecoder(entry);
  }
  if (console::MorePaging && !SkipFile) PauseAtEndOfFile();
  GiveCrcVerdict(entry);
  console::NewLine();

  if (console::RunMode == console::Mode::kPrinter &&
      console::PrinterMode != 2) {
    (void)platform::Os().Write(OutputFile.handle, "\f\r", 2);
  }
  platform::Os().SetFileTime(OutputFile.handle, entry.modDate, entry.modTime);
  if (console::RunMode == console::Mode::kExtract ||
      console::RunMode == console::Mode::kPrinter) {
    platform::Os().Close(OutputFile.handle);
  }
}

}  // namespace extract

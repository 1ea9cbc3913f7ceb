// Run control: one straight pass from start-up through the archive, file
// selection and the entry loop to the exit code.
#include "driver/run.h"

#include <stdint.h>
#include <string.h>

#include "archive/archive_reader.h"
#include "archive/central_directory.h"
#include "archive/end_record.h"
#include "console/console.h"
#include "console/run_settings.h"
#include "console/texts.h"
#include "driver/file_selection.h"
#include "driver/options.h"
#include "extract/extract_entry.h"
#include "platform/platform.h"
#include "zip/crc32.h"

namespace driver {
namespace {

constexpr size_t kProbeSize = 65520;
constexpr size_t kProbeStep = 16;
constexpr uint32_t kLargestWorkBuffer = 63488;
constexpr uint32_t kWorkBufferStep = 2048;

// Grows the heap to its largest size in one step, as the original did; on
// this platform it only proves that memory can be had at all.
void ProbeMemory() {
  // 65520 is a multiple of 16, so the last size tried is 16 and the unsigned counter then stops at
  // 0 without wrapping.
  for (size_t size = kProbeSize; size >= kProbeStep; size -= kProbeStep) {
    void* block =
        platform::Os().Allocate(size, platform::MemoryKind::kSmallHeap);
    if (block) {
      platform::Os().Release(block);
      return;
    }
  }
  console::FatalError(7, "Insufficient Memory");
}

void AllocateWorkBuffers() {
  // Sizes fall from 63488 in steps of 2048, and 4096 is the smallest one tried.
  for (uint32_t size = kLargestWorkBuffer; size > kWorkBufferStep;
       size -= kWorkBufferStep) {
    void* window =
        platform::Os().Allocate(size, platform::MemoryKind::kSystemBlock);
    if (window == nullptr) continue;
    void* input = platform::Os().Allocate(size + extract::kStoredExtra,
                                          platform::MemoryKind::kSystemBlock);
    if (input == nullptr) {
      // The window is given back before the next round, so its memory can serve the smaller pair.
      // The shared pointers and WorkBufferSize are set only once both blocks exist, and describe
      // one common size.
      platform::Os().Release(window);
      continue;
    }
    extract::OutputWindow = static_cast<uint8_t*>(window);
    extract::InputBuffer = static_cast<uint8_t*>(input);
    extract::WorkBufferSize = size;
    return;
  }
  console::FatalError(7, "Insufficient Memory");
}

void RunEntryLoop() {
  AllocateWorkBuffers();
  // Counting starts afresh here and is read only after the loop, so one closing message covers all
  // selected entries.
  console::CrcErrorCount = 0;
  for (uint16_t i = 0; i < archive::EntryCount; ++i) {
    const zip::EntryRecord& entry = *archive::EntryTable[i];
    if (IsSelected(entry)) extract::ExtractEntry(entry);
  }
  if (console::CrcErrorCount != 0) {
    console::NewLine();
    console::WriteName(archive::ArchivePath.c_str(),
                       archive::ArchivePath.size());
    console::WriteLine(" has errors!");
    console::NewLine();
  }
}

}  // namespace

int Run(int argc, char** argv) {
  ProbeMemory();
  const char* own_path = "";
  platform::Text path_copy;
  // A platform that cannot name the executable is not an error at this point and leaves the copy
  // empty; only a failed copy ends the run.
  if (platform::Os().OwnExecutablePath(&own_path) &&
      !path_copy.Assign(own_path, strlen(own_path))) {
    console::FatalError(4, "Insufficient Memory");
  }
  // IsOption compares against this character, so it must be set before options are parsed and
  // specifications collected.
  console::SwitchChar = '/';
  zip::BuildCrcTable();

  // The program name is not an argument.
  int count = argc > 0 ? argc - 1 : 0;
  char** arguments = argv + (argc > 0 ? 1 : 0);
  // Handled before the banner so that the banner is silenced too. Only the first argument is
  // checked: a later "-#" reaches ParseOptions as an unknown letter and brings up the usage text.
  if (count > 0 && arguments[0][0] == '-' && arguments[0][1] == '#') {
    console::ConsoleHandle = platform::Os().OpenDevice("NUL");
    --count;
    ++arguments;
  }
  console::WriteText(console::kBanner);

  switch (ParseOptions(count, arguments)) {
    case OptionOutcome::kShowUsage:
      console::WriteText(console::kUsage);
      console::WriteText(console::kAddressBlock);
      // EndProcess does not return, so this case cannot run on into the licence text.
      console::EndProcess(10);
    case OptionOutcome::kShowLicence:
      console::WriteText(console::kLicence);
      console::WriteText(console::kAddressBlock);
      console::EndProcess(10);
    case OptionOutcome::kRun:
      break;
  }

  // The size found on opening bounds the search for the end record, and that record is then handed
  // to the directory loader, so these three calls keep their order. Specifications must be
  // collected before the entry loop, which asks IsSelected about each entry.
  uint32_t file_size = archive::OpenArchive(path_copy.c_str());
  archive::FindEndRecord(file_size);
  archive::LoadCentralDirectory(archive::TheEndRecord);
  CollectSpecifications(count, arguments);
  RunEntryLoop();
  archive::CloseArchive();
  console::WriteOut();
  // Fatal errors never get this far, as they exit with their own number; 1 therefore means a
  // completed run with at least one warning.
  return console::WarningIssued ? 1 : 0;
}

}  // namespace driver

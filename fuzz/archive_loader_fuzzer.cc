// The archive loader on arbitrary bytes after a stub: the backward search for
// the end record, the comment, and the central directory.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "archive/archive_reader.h"
#include "archive/central_directory.h"
#include "archive/end_record.h"
#include "driver/file_selection.h"
#include "fuzz_platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzPlatform& os = fuzz::InstallFuzzPlatform();
  fuzz::ResetRun();
  // Stands for the program in front of the archive; every stored position
  // counts from the start of the file, so offsets into it are possible too.
  std::string file(1024, '\x7f');
  file.append(reinterpret_cast<const char*>(data), size);
  os.Load(std::move(file), "");
  if (setjmp(os.exit_point) == 0) {
    uint32_t file_size = archive::OpenArchive(fuzz::FuzzPlatform::kArchivePath);
    archive::FindEndRecord(file_size);
    archive::LoadCentralDirectory(archive::TheEndRecord);
    char all[] = "*.*";
    char* arguments[] = {all};
    driver::CollectSpecifications(1, arguments);
    for (uint16_t i = 0; i < archive::EntryCount; ++i) {
      (void)driver::IsSelected(*archive::EntryTable[i]);
    }
  }
  fuzz::ResetRun();
  os.ReleaseAll();
  return 0;
}

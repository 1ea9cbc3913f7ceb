#include "extract/output_target.h"

#include <string.h>

#include "driver/console.h"
#include "driver/run_settings.h"
#include "extract/output_sink.h"

namespace extract {
namespace {

constexpr uint16_t kArchiveAttribute = 0x20;
constexpr uint16_t kKeptAttributes = 0x27;  // read-only, hidden, system, archive

// The stored name up to its first zero byte: what the system can be given.
const char* StoredName(const archive::EntryRecord& entry, size_t* length) {
  const char* name = entry.name();
  const void* zero = memchr(name, 0, entry.nameLength);
  *length = zero ? static_cast<size_t>(static_cast<const char*>(zero) - name)
                 : entry.nameLength;
  return name;
}

void SetPath(const char* first, size_t first_length, const char* second,
             size_t second_length) {
  if (!OutputFile.path.Assign(first, first_length) ||
      !OutputFile.path.Append(second, second_length)) {
    driver::FatalError(4, "Insufficient Memory");
  }
}

void UseStoredName(const archive::EntryRecord& entry) {
  size_t length;
  const char* name = StoredName(entry, &length);
  SetPath(name, length, "", 0);
}

// Decides about a file that is already there. True to go on and replace it.
bool MayReplaceExisting(const archive::EntryRecord& entry) {
  uint16_t found_date, found_time;
  // The exact path is looked up: '*' and '?' in a stored name are ordinary
  // characters here, so such a file is asked about like any other.
  if (!platform::Os().FindFile(OutputFile.path.c_str(), &found_date,
                               &found_time)) {
    return true;
  }
  if (driver::NewerOnly) {
    if (entry.modDate != found_date) return entry.modDate > found_date;
    return entry.modTime > found_time;
  }
  driver::Warning(18, OutputFile.path.c_str());
  driver::WriteText(" already exists.  Overwrite (y/n)?");
  return driver::AskYesNo();
}

}  // namespace

namespace internal {

bool IsUnsafePath(const char* name) {
  if (name[0] == '/') return true;
  for (const char* part = name;;) {
    const char* end = strchr(part, '/');
    size_t part_length = end ? static_cast<size_t>(end - part) : strlen(part);
    if (part_length == 2 && part[0] == '.' && part[1] == '.') return true;
    if (end == nullptr) return false;
    part = end + 1;
  }
}

}  // namespace internal

void MakeDirectories(const archive::EntryRecord& entry) {
  size_t length;
  const char* name = StoredName(entry, &length);
  platform::Text path;
  if (!path.Assign(driver::OutputPath.c_str(), driver::OutputPath.size()) ||
      !path.Append(name, length)) {
    return;  // the open that follows fails and says so
  }
  const char* last = strrchr(path.c_str(), '/');
  if (last == nullptr) return;
  path.Truncate(static_cast<size_t>(last - path.c_str()) + 1);
  for (char* slash = strchr(path.data(), '/'); slash;
       slash = strchr(slash + 1, '/')) {
    *slash = '\0';
    (void)platform::Os().MakeDirectory(path.c_str());
    *slash = '/';
  }
}

bool OpenOutput(const archive::EntryRecord& entry) {
  switch (driver::RunMode) {
    case driver::Mode::kTest:
      UseStoredName(entry);
      OutputFile.handle = platform::kNoHandle;
      return true;

    case driver::Mode::kConsole:
      UseStoredName(entry);
      OutputFile.handle = driver::ConsoleHandle;
      BytesShown = 0;
      PageColumn = 0;
      SkipFile = false;
      PageLines = 2;  // the progress line and the empty line after it
      return true;

    case driver::Mode::kPrinter:
      UseStoredName(entry);
      // Linux has no sharing modes, so the second attempt is the same open.
      for (int attempt = 0; attempt < 2; ++attempt) {
        OutputFile.handle = platform::Os().OpenDevice(driver::PrinterDevice);
        if (OutputFile.handle != platform::kNoHandle) return true;
      }
      driver::Warning(9, "can't open: ");
      driver::WriteLine(driver::PrinterDevice);
      return false;

    case driver::Mode::kExtract:
      break;
  }

  size_t length;
  const char* name = StoredName(entry, &length);
  if (driver::CreateDirectories) {
    UseStoredName(entry);
    if (internal::IsUnsafePath(OutputFile.path.c_str())) {
      driver::Warning(14, "Skipping unsafe path: ");
      driver::WriteBlock(entry.name(), entry.nameLength);
      driver::NewLine();
      return false;
    }
  } else {
    const char* last = static_cast<const char*>(memrchr(name, '/', length));
    if (last) {
      length -= static_cast<size_t>(last + 1 - name);
      name = last + 1;
    }
  }
  SetPath(driver::OutputPath.c_str(), driver::OutputPath.size(), name, length);

  if (driver::NewerOnly || !driver::OverwriteExisting) {
    if (!MayReplaceExisting(entry)) return false;
  }

  uint16_t attributes = entry.versionMadeBy >= 0x100
                            ? kArchiveAttribute
                            : static_cast<uint16_t>(entry.externalAttributes);
  for (int attempt = 0; attempt < 2; ++attempt) {
    OutputFile.handle =
        platform::Os().CreateOutput(OutputFile.path.c_str(), attributes);
    if (OutputFile.handle == platform::kNoHandle && driver::CreateDirectories) {
      MakeDirectories(entry);
      OutputFile.handle =
          platform::Os().CreateOutput(OutputFile.path.c_str(), attributes);
    }
    if (OutputFile.handle != platform::kNoHandle) return true;
    attributes &= kKeptAttributes;
  }
  driver::Warning(10, "can't open: ");
  driver::WriteLine(OutputFile.path.c_str());
  return false;
}

}  // namespace extract

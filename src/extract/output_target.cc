#include "extract/output_target.h"

#include <string.h>

#include "console/console.h"
#include "console/run_settings.h"
#include "extract/output_sink.h"

namespace extract {
namespace {

// What a second attempt keeps when the system refused the whole word.
constexpr uint16_t kKeptAttributes =
    zip::kDosReadOnly | zip::kDosHidden | zip::kDosSystem | zip::kDosArchive;

// The stored name up to its first zero byte: what the system can be given.
const char* StoredName(const zip::EntryRecord& entry, size_t* length) {
  const char* name = entry.name();
  const void* zero = memchr(name, 0, entry.nameLength);
  *length = zero ? static_cast<size_t>(static_cast<const char*>(zero) - name)
                 : entry.nameLength;
  return name;
}

// The archive marks a name stored in UTF-8; any other is in the code page of
// the system that stored it.
platform::NameEncoding EncodingOf(const zip::EntryRecord& entry) {
  return (entry.flags & zip::kFlagUtf8Name) ? platform::NameEncoding::kUtf8
                                            : platform::NameEncoding::kCodePage;
}

void SetPath(const char* first, size_t first_length, const char* second,
             size_t second_length) {
  if (!OutputFile.path.Assign(first, first_length) ||
      !OutputFile.path.Append(second, second_length)) {
    console::FatalError(4, "Insufficient Memory");
  }
}

void UseStoredName(const zip::EntryRecord& entry) {
  size_t length;
  const char* name = StoredName(entry, &length);
  SetPath(name, length, "", 0);
  OutputFile.stored_from = 0;
  OutputFile.encoding = EncodingOf(entry);
}

// Decides about a file that is already there. True to go on and replace it.
bool MayReplaceExisting(const zip::EntryRecord& entry) {
  uint16_t found_date, found_time;
  // The exact path is looked up: '*' and '?' in a stored name are ordinary
  // characters here, so such a file is asked about like any other.
  if (!platform::Os().FindFile(OutputFile.path.c_str(), OutputFile.stored_from,
                               OutputFile.encoding, &found_date, &found_time)) {
    return true;
  }
  if (console::NewerOnly) {
    if (entry.modDate != found_date) return entry.modDate > found_date;
    return entry.modTime > found_time;
  }
  console::Warning(18, "");
  console::WriteName(OutputFile.path.c_str(), OutputFile.path.size());
  console::WriteText(" already exists.  Overwrite (y/n)?");
  return console::AskYesNo();
}

}  // namespace

namespace internal {

uint16_t UnixPermissions(const zip::EntryRecord& entry) {
  if (zip::HostSystem(entry.versionMadeBy) != zip::kHostUnix) {
    return platform::kNoUnixPermissions;
  }
  const uint32_t mode = entry.externalAttributes >> zip::kUnixModeShift;
  // No mode at all is a writer that left the field empty, not a file that
  // nobody may read. Set-user-ID, set-group-ID and sticky bits are never
  // given to an extracted file.
  if (mode == 0) return platform::kNoUnixPermissions;
  return static_cast<uint16_t>(mode & 0777);
}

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

void MakeDirectories(const zip::EntryRecord& entry) {
  size_t length;
  const char* name = StoredName(entry, &length);
  platform::Text path;
  if (!path.Assign(console::OutputPath.c_str(), console::OutputPath.size()) ||
      !path.Append(name, length)) {
    return;  // the open that follows fails and says so
  }
  const char* last = strrchr(path.c_str(), '/');
  if (last == nullptr) return;
  path.Truncate(static_cast<size_t>(last - path.c_str()) + 1);
  for (char* slash = strchr(path.data(), '/'); slash;
       slash = strchr(slash + 1, '/')) {
    *slash = '\0';
    (void)platform::Os().MakeDirectory(path.c_str(), console::OutputPath.size(),
                                       EncodingOf(entry));
    *slash = '/';
  }
}

bool OpenOutput(const zip::EntryRecord& entry) {
  switch (console::RunMode) {
    case console::Mode::kTest:
      UseStoredName(entry);
      OutputFile.handle = platform::kNoHandle;
      return true;

    case console::Mode::kConsole:
      UseStoredName(entry);
      OutputFile.handle = console::ConsoleHandle;
      BytesShown = 0;
      PageColumn = 0;
      SkipFile = false;
      PageLines = 2;  // the progress line and the empty line after it
      return true;

    case console::Mode::kPrinter:
      UseStoredName(entry);
      // Linux has no sharing modes, so the second attempt is the same open.
      for (int attempt = 0; attempt < 2; ++attempt) {
        OutputFile.handle = platform::Os().OpenDevice(console::PrinterDevice);
        if (OutputFile.handle != platform::kNoHandle) return true;
      }
      console::Warning(9, "can't open: ");
      console::WriteLine(console::PrinterDevice);
      return false;

    case console::Mode::kExtract:
      break;
  }

  size_t length;
  const char* name = StoredName(entry, &length);
  if (!console::CreateDirectories) {
    for (size_t i = length; i > 0; --i) {
      if (name[i - 1] == '/') {
        name += i;
        length -= i;
        break;
      }
    }
  }
  // The part of the name that becomes the path below the output folder: the
  // whole of it with -d, where it may not climb out, and on any system what
  // the system would not create under that name.
  SetPath(name, length, "", 0);
  const platform::NameEncoding encoding = EncodingOf(entry);
  if ((console::CreateDirectories &&
       internal::IsUnsafePath(OutputFile.path.c_str())) ||
      platform::Os().RefusesName(OutputFile.path.c_str(), encoding)) {
    console::Warning(14, "Skipping unsafe path: ");
    console::WriteName(entry.name(), entry.nameLength);
    console::NewLine();
    return false;
  }
  SetPath(console::OutputPath.c_str(), console::OutputPath.size(), name,
          length);
  // Below the output path the user gave, the folders come from the archive.
  OutputFile.stored_from = console::OutputPath.size();
  OutputFile.encoding = encoding;

  if (console::NewerOnly || !console::OverwriteExisting) {
    if (!MayReplaceExisting(entry)) return false;
  }

  uint16_t attributes = zip::HostSystem(entry.versionMadeBy) != zip::kHostDos
                            ? zip::kDosArchive
                            : static_cast<uint16_t>(entry.externalAttributes);
  const uint16_t permissions = internal::UnixPermissions(entry);
  for (int attempt = 0; attempt < 2; ++attempt) {
    OutputFile.handle = platform::Os().CreateOutput(
        OutputFile.path.c_str(), OutputFile.stored_from, encoding, attributes,
        permissions);
    if (OutputFile.handle == platform::kNoHandle &&
        console::CreateDirectories) {
      MakeDirectories(entry);
      OutputFile.handle = platform::Os().CreateOutput(
          OutputFile.path.c_str(), OutputFile.stored_from, encoding, attributes,
          permissions);
    }
    if (OutputFile.handle != platform::kNoHandle) return true;
    attributes &= kKeptAttributes;
  }
  console::Warning(10, "can't open: ");
  console::WriteName(OutputFile.path.c_str(), OutputFile.path.size());
  console::NewLine();
  return false;
}

}  // namespace extract

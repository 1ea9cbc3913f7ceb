#include "driver/file_selection.h"

#include <string.h>

#include "console/console.h"
#include "console/run_settings.h"
#include "driver/options.h"
#include "driver/wildcard.h"

namespace driver {

namespace internal {
FileSpec* FileSpecList = nullptr;
}  // namespace internal

namespace {

using internal::FileSpec;
using internal::FileSpecList;

// Where the next specification is linked in, so that the list keeps the
// order in which the specifications were given.
FileSpec** spec_tail = &FileSpecList;

// Working copies. They live as long as the process, like everything else the
// run allocates, and only ever grow to the longest text seen.
platform::Text classify_text;
platform::Text list_name;
platform::Text list_line;
platform::Text entry_name;

// The specification that stands for every entry when none is given.
constexpr char kEveryName[] = "*.*";

// The pattern is kEveryName; compared byte by byte, since a shorter pattern
// ends before the four bytes that a memcmp would read.
bool IsEveryName(const char* pattern) {
  return pattern[0] == '*' && pattern[1] == '.' && pattern[2] == '*' &&
         pattern[3] == '\0';
}

// Stands for both the end of the file and an unreadable byte.
constexpr int kEndOfFile = -1;
constexpr int kCtrlZ = 26;

[[noreturn]] void OutOfMemory() {
  console::FatalError(4, "Insufficient Memory");
}

void Need(bool stored) {
  if (!stored) OutOfMemory();
}

void ToSlashes(platform::Text* text) {
  for (size_t i = 0; i < text->size(); ++i) {
    if (text->data()[i] == '\\') text->data()[i] = '/';
  }
}

// Only a to z: names are compared as stored bytes otherwise, whatever the
// locale.
void ToUpperAscii(platform::Text* text) {
  for (size_t i = 0; i < text->size(); ++i) {
    char& c = text->data()[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
}

bool IsOutputPath(const platform::Text& text) {
  if (text.empty()) return false;
  if (text.back() == '/' || text[0] == '/') return true;
  const char* s = text.c_str();
  if (strchr(s, ':') != nullptr) return true;
  if (strpbrk(s, "*?") != nullptr) return false;
  uint16_t attributes = 0;
  return platform::Os().QueryAttributes(s, &attributes) &&
         (attributes & platform::kAttrDirectory) != 0;
}

void AddSpecification(const platform::Text& pattern) {
  size_t length = pattern.size();
  void* block = platform::Os().Allocate(sizeof(FileSpec) + length + 1,
                                        platform::MemoryKind::kSmallHeap);
  if (block == nullptr) OutOfMemory();
  FileSpec* spec = static_cast<FileSpec*>(block);
  spec->next = nullptr;
  char* stored = reinterpret_cast<char*>(spec + 1);
  memcpy(stored, pattern.c_str(), length + 1);
  *spec_tail = spec;
  spec_tail = &spec->next;
}

int NextByte(platform::Handle handle) {
  unsigned char byte = 0;
  if (platform::Os().Read(handle, &byte, 1) != 1) return kEndOfFile;
  return byte == 255 ? kEndOfFile : byte;
}

// Reads the list file `name` (already with '/' for '\') and classifies each
// of its lines; returns how many became specifications.
size_t ReadListFile(const char* name) {
  // A directory opens for reading here, where the original system refused
  // it; read as a list it would yield nothing and quietly select every
  // entry instead of reporting the mistake.
  uint16_t attributes = 0;
  if (platform::Os().QueryAttributes(name, &attributes) &&
      (attributes & platform::kAttrDirectory) != 0) {
    console::FatalError(9, "can't open: ", name);
  }
  platform::Handle handle = platform::Os().OpenExisting(name);
  if (handle == platform::kNoHandle)
    console::FatalError(9, "can't open: ", name);
  size_t added = 0;
  while (internal::ReadListLine(handle, &list_line)) {
    if (internal::ClassifyText(list_line.c_str())) ++added;
  }
  platform::Os().Close(handle);
  return added;
}

}  // namespace

namespace internal {

bool ReadListLine(platform::Handle handle, platform::Text* line) {
  int c;
  do {
    c = NextByte(handle);
  } while (c == '\t' || c == '\n' || c == '\r' || c == ' ');
  if (c == kCtrlZ || c == kEndOfFile) return false;

  line->Clear();
  // The line is taken whole, however long: cutting it would turn its tail
  // into a specification or output path of its own.
  while (c != '\r' && c != '\n' && c != kCtrlZ && c != kEndOfFile) {
    Need(line->Push(static_cast<char>(c)));
    c = NextByte(handle);
  }
  while (line->back() == ' ' || line->back() == '\t') {
    line->Truncate(line->size() - 1);
  }
  return true;
}

bool ClassifyText(const char* text) {
  Need(classify_text.Assign(text, strlen(text)));
  ToSlashes(&classify_text);
  if (IsOutputPath(classify_text)) {
    // Extracted names are put right after the output path, so it must end
    // in a separator; "C:" alone already names a place to put them.
    Need(console::OutputPath.Assign(classify_text.c_str(),
                                    classify_text.size()));
    if (console::OutputPath.back() != '/' &&
        console::OutputPath.back() != ':') {
      Need(console::OutputPath.Push('/'));
    }
    return false;
  }
  ToUpperAscii(&classify_text);
  AddSpecification(classify_text);
  return true;
}

void ResetSelection() {
  while (FileSpecList != nullptr) {
    FileSpec* next = FileSpecList->next;
    platform::Os().Release(FileSpecList);
    FileSpecList = next;
  }
  spec_tail = &FileSpecList;
  console::OutputPath.Discard();
  classify_text.Discard();
  list_name.Discard();
  list_line.Discard();
  entry_name.Discard();
}

}  // namespace internal

void CollectSpecifications(int argc, char** argv) {
  size_t count = 0;
  for (int i = 0; i < argc; ++i) {
    const char* argument = argv[i];
    if (IsOption(argument)) continue;
    if (argument[0] == '@') {
      Need(list_name.Assign(argument + 1, strlen(argument + 1)));
      ToSlashes(&list_name);
      count += ReadListFile(list_name.c_str());
    } else if (internal::ClassifyText(argument)) {
      ++count;
    }
  }
  if (count == 0) {
    Need(classify_text.Assign(kEveryName, sizeof kEveryName - 1));
    AddSpecification(classify_text);
  }
}

bool IsSelected(const zip::EntryRecord& entry) {
  // "*.*" matches every name; most runs select by it alone, and copying and
  // upper-casing each name for it costs more than the rest of the selection.
  if (FileSpecList != nullptr && FileSpecList->next == nullptr &&
      IsEveryName(FileSpecList->pattern())) {
    return true;
  }
  Need(entry_name.Assign(entry.name(), entry.nameLength));
  ToUpperAscii(&entry_name);
  for (const FileSpec* spec = FileSpecList; spec != nullptr;
       spec = spec->next) {
    if (MatchPattern(spec->pattern(), entry_name.c_str())) return true;
  }
  return false;
}

}  // namespace driver

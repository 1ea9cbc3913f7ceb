// File selection: the non-option arguments and the lines of "@" list files
// become the file specifications (upper-cased patterns) and the output path;
// afterwards each entry of the archive is asked about by its stored name.
//
// Names, list-file lines and the output path are kept at their full length,
// however long, so a specification never matches a name cut short.
#ifndef VORDEX_DRIVER_FILE_SELECTION_H_
#define VORDEX_DRIVER_FILE_SELECTION_H_

#include <stddef.h>

#include "platform/platform.h"
#include "platform/text.h"
#include "zip/entry_record.h"

namespace driver {

// Sorts the arguments (the program name and "-#" already removed) into the
// specification list and OutputPath (run_settings.h); options are skipped.
// Adds "*.*" when no specification was given. Called once, after the archive
// has been loaded. Ends the run with fatal error 9 "can't open: " and the
// name for a list file that cannot be read, and with fatal error 4
// "Insufficient Memory" when a text cannot be stored. `argv` is not changed.
void CollectSpecifications(int argc, char** argv);

// True when the entry's stored name, whole and with a to z upper-cased,
// matches any specification.
bool IsSelected(const zip::EntryRecord& entry);

namespace internal {

// One specification: an upper-case, terminated pattern stored right after
// the node in the same block.
struct FileSpec {
  FileSpec* next;
  const char* pattern() const {
    return reinterpret_cast<const char*>(this + 1);
  }
};

// The specifications in the order they were given.
extern FileSpec* FileSpecList;

// Reads the next line of a list file into `line`: leading blanks, TABs and
// line ends are skipped, the line ends at CR, LF, Ctrl-Z or the end of the
// file, and trailing blanks and TABs are dropped. A byte that cannot be read
// and a byte 255 both count as the end of the file. Returns false when a
// Ctrl-Z or the end comes where a line would begin; a Ctrl-Z or 255 that ends
// a line does not end the list.
bool ReadListLine(platform::Handle handle, platform::Text* line);

// Makes `text` either the output path or a new specification; true for a
// specification.
bool ClassifyText(const char* text);

// Forgets every specification and the output path, so that a test can
// collect afresh.
void ResetSelection();

}  // namespace internal

}  // namespace driver

#endif  // VORDEX_DRIVER_FILE_SELECTION_H_

// The files named on the command line, walked into when -r asks for it, and
// the names they are stored under.
#ifndef VORDEX_PACK_INPUTS_H_
#define VORDEX_PACK_INPUTS_H_

#include <stdint.h>

#include <optional>
#include <string>
#include <vector>

#include "pack/pack_os.h"

namespace pack {

struct InputFile {
  std::string path;         // as it is opened
  std::string stored_name;  // as it goes into the archive
  FileInfo info;            // as it was listed
};

// The stored form of a path: '/' between levels, no leading '/', no "." and
// no ".." (a ".." takes away the level before it; one with nothing before it
// is dropped), and with -j the last level alone. Empty when nothing is left.
std::string StoredName(const std::string& path, bool junk_paths);

// What the walk must know of the output about to be written.
struct OutputSeen {
  std::optional<FileId> id;  // when it exists already
  // It is an earlier self-extracting file, which a walk passes over.
  bool is_self_extractor = false;
};

struct Collected {
  std::vector<InputFile> files;
  // One line for each input passed over, with the reason ("skipping ...").
  std::vector<std::string> skipped;
};

// Every regular file that `arguments` name: files as given, folders (with
// `recurse`) walked in name order, following symbolic links as the common
// zip programs do. A link that leads nowhere or in a loop, an unreadable
// folder and anything that is not a regular file inside a folder are passed
// over and named in `skipped`. False with `error` for an argument that is
// missing or unreadable, a folder without -r, something that is not a regular
// file, or the output itself (except an earlier self-extractor met in a walk).
[[nodiscard]] bool CollectInputs(const std::vector<std::string>& arguments,
                                 bool recurse, bool junk_paths,
                                 const OutputSeen& output, Collected* collected,
                                 std::string* error);

// True when the name is not plain ASCII but valid UTF-8.
bool NeedsUtf8Flag(const std::string& name);

}  // namespace pack

#endif  // VORDEX_PACK_INPUTS_H_

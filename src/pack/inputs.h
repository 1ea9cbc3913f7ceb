// The files named on the command line, walked into when -r asks for it, and
// the names they are stored under.
#ifndef VORDEX_PACK_INPUTS_H_
#define VORDEX_PACK_INPUTS_H_

#include <stdint.h>

#include <string>
#include <vector>

namespace pack {

struct InputFile {
  std::string path;         // as it is opened
  std::string stored_name;  // as it goes into the archive
  uint64_t size = 0;
};

// The stored form of a path: '/' between levels, no leading '/', no "." and
// no ".." (a ".." takes away the level before it; one with nothing before it
// is dropped), and with -j the last level alone. Empty when nothing is left.
std::string StoredName(const std::string& path, bool junk_paths);

// Every regular file that `arguments` name: files as given, folders (with
// `recurse`) walked in name order. Paths in `excluded` (the output being
// written) are left out. False with `error` for a missing or unreadable input,
// a folder without -r, or something that is not a regular file.
[[nodiscard]] bool CollectInputs(const std::vector<std::string>& arguments, bool recurse,
                                 bool junk_paths, const std::vector<std::string>& excluded,
                                 std::vector<InputFile>* files, std::string* error);

// True when the name is not plain ASCII but valid UTF-8.
bool NeedsUtf8Flag(const std::string& name);

}  // namespace pack

#endif  // VORDEX_PACK_INPUTS_H_

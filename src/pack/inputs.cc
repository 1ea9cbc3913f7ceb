/*
 * Turns command-line paths into the list of files to pack, each with the name it will be stored
 * under. CollectInputs takes the arguments in order: a regular file is added directly, while a
 * folder is handed to a Walk, whose finds are sorted and then added the same way. Trouble with an
 * argument itself ends the collection with an error, whereas most trouble met below a folder only
 * adds a line to `skipped`. A separate check tells whether a name calls for the UTF-8 flag.
 */
#include "pack/inputs.h"

#include <algorithm>

#include "pack/shown.h"

namespace pack {

// Resolves the path purely as text, without asking the file system. Empty and "." levels vanish
// and ".." removes the level before it, so "/a//./b/../c" gives "a/c", or "c" with junk_paths. The
// result never starts with a slash; it is empty when no level is left.
std::string StoredName(const std::string& path, bool junk_paths) {
  std::vector<std::string> levels;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    std::string level = path.substr(start, slash - start);
    if (level == "..") {
      // A ".." with nothing before it is dropped, so "../../x" becomes "x" and no stored name
      // climbs out of the folder it is unpacked in.
      if (!levels.empty()) levels.pop_back();
    } else if (!level.empty() && level != ".") {
      levels.push_back(level);
    }
    start = slash + 1;
  }
  if (levels.empty()) return std::string();
  if (junk_paths) return levels.back();
  std::string name = levels[0];
  for (size_t i = 1; i < levels.size(); ++i) name += "/" + levels[i];
  return name;
}

// True only when the name has a byte above 0x7F and all such bytes form lead-and-continuation
// sequences. Plain ASCII gives false, and so does a malformed or cut-off sequence.
bool NeedsUtf8Flag(const std::string& name) {
  bool ascii = true;
  for (size_t i = 0; i < name.size();) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    ascii = false;
    // Continuation bytes expected after this lead byte. 0xC0 and 0xC1 could only begin overlong
    // forms, and 0xF5 upwards would pass U+10FFFF, so they get 0 like a stray continuation byte.
    size_t follow = c >= 0xC2 && c < 0xE0   ? 1
                    : c >= 0xE0 && c < 0xF0 ? 2
                    : c >= 0xF0 && c < 0xF5 ? 3
                                            : 0;
    if (follow == 0 || i + follow >= name.size()) return false;
    for (size_t k = 1; k <= follow; ++k) {
      if ((static_cast<unsigned char>(name[i + k]) & 0xC0) != 0x80)
        return false;
    }
    i += follow + 1;
  }
  return !ascii;
}

namespace {

std::string Join(const std::string& folder, const std::string& name) {
  return !folder.empty() && folder.back() == '/' ? folder + name
                                                 : folder + "/" + name;
}

const char* KindName(uint32_t mode) {
  switch (mode & 0170000) {
    case 0010000:
      return "a FIFO";
    case 0020000:
      return "a character device";
    case 0060000:
      return "a block device";
    case 0140000:
      return "a socket";
    default:
      return "not a file or a folder";
  }
}

// A walk below one folder named on the command line; `found` is sorted
// afterwards, so the order of the listings does not matter.
class Walk {
 public:
  Walk(const OutputSeen& output, Collected* collected)
      : output_(output), collected_(collected) {}

  // False means the whole collection must stop, with `error` set; an unreadable folder is merely
  // skipped and gives true.
  bool Folder(const std::string& path, const FileId& id) {
    std::vector<std::string> names;
    std::string reason;
    if (!ListFolder(path, &names, &reason)) {
      Skip(path, "cannot read the folder: " + reason);
      return true;
    }
    // Name order, so that what is skipped is reported in the order a
    // listing shows it.
    std::sort(names.begin(), names.end());
    // `walking_` holds the folders from the starting one down to this one, and must include this
    // one before its entries are looked at, or a link to "." would recurse without end.
    walking_.push_back(id);
    for (const std::string& name : names) {
      if (!Entry(Join(path, name))) return false;
    }
    walking_.pop_back();
    return true;
  }

  std::vector<std::pair<std::string, FileInfo>> found;
  std::string error;

 private:
  bool Entry(const std::string& path) {
    FileInfo info;
    std::string reason;
    // When the path cannot be resolved, a second look at the entry itself tells a dangling link
    // from other failures.
    if (!Inspect(path, true, &info, &reason) ||
        info.kind == FileKind::kMissing) {
      FileInfo link;
      std::string unused;
      bool is_link =
          Inspect(path, false, &link, &unused) && link.kind == FileKind::kLink;
      Skip(path, is_link ? "the link cannot be followed: " + reason : reason);
      return true;
    }
    switch (info.kind) {
      case FileKind::kFolder:
        // Only the folders above are compared, so one reached twice through separate links is
        // walked both times.
        for (const FileId& above : walking_) {
          if (above == info.id) {
            Skip(path, "a link back to a folder that holds it (a loop)");
            return true;
          }
        }
        return Folder(path, info.id);
      case FileKind::kRegular:
        if (output_.id && info.id == *output_.id) {
          if (!output_.is_self_extractor) {
            error = Shown(path) + " is the output; it cannot also be an input";
            return false;
          }
          Skip(path, "it is the output being written");
          return true;
        }
        found.emplace_back(path, info);
        return true;
      default:
        Skip(path, KindName(info.mode));
        return true;
    }
  }

  void Skip(const std::string& path, const std::string& reason) {
    collected_->skipped.push_back("skipping " + Shown(path) + ": " + reason);
  }

  const OutputSeen& output_;
  Collected* collected_;
  std::vector<FileId> walking_;
};

}  // namespace

bool CollectInputs(const std::vector<std::string>& arguments, bool recurse,
                   bool junk_paths, const OutputSeen& output,
                   Collected* collected, std::string* error) {
  auto add = [&](const std::string& path, const FileInfo& info) -> bool {
    std::string name = StoredName(path, junk_paths);
    if (name.empty())
      return (*error = Shown(path) + ": leaves no name to store", false);
    collected->files.push_back({path, name, info});
    return true;
  };
  for (const std::string& argument : arguments) {
    FileInfo info;
    std::string reason;
    if (!Inspect(argument, true, &info, &reason) ||
        info.kind == FileKind::kMissing) {
      return (*error = "cannot read " + Shown(argument) + ": " + reason, false);
    }
    if (info.kind == FileKind::kRegular) {
      // Unlike in a walk, naming the output outright is an error even for a self-extractor.
      if (output.id && info.id == *output.id) {
        *error = Shown(argument) + " is the output; it cannot also be an input";
        return false;
      }
      if (!add(argument, info)) return false;
      continue;
    }
    if (info.kind != FileKind::kFolder) {
      *error =
          Shown(argument) + ": " + KindName(info.mode) + ", not a regular file";
      return false;
    }
    if (!recurse) {
      *error = Shown(argument) + " is a folder (-r packs what it holds)";
      return false;
    }
    Walk walk(output, collected);
    if (!walk.Folder(argument, info.id)) return (*error = walk.error, false);
    // Name order makes archives reproducible whatever the file system's
    // listing order.
    std::sort(walk.found.begin(), walk.found.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    // Whole paths were compared, so "d/a-b" comes before "d/a/x" ('-' sorts below '/'), though the
    // walk enters "d/a" first.
    for (const auto& [path, found] : walk.found) {
      if (!add(path, found)) return false;
    }
  }
  return true;
}

}  // namespace pack

#include "pack/inputs.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace pack {
namespace {

namespace fs = std::filesystem;

bool IsExcluded(const fs::path& path, const std::vector<std::string>& excluded) {
  for (const std::string& other : excluded) {
    std::error_code ec;
    if (fs::equivalent(path, other, ec) && !ec) return true;
  }
  return false;
}

}  // namespace

std::string StoredName(const std::string& path, bool junk_paths) {
  std::vector<std::string> levels;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    std::string level = path.substr(start, slash - start);
    if (level == "..") {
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

bool NeedsUtf8Flag(const std::string& name) {
  bool ascii = true;
  for (size_t i = 0; i < name.size();) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    ascii = false;
    size_t follow = c >= 0xC2 && c < 0xE0 ? 1 : c >= 0xE0 && c < 0xF0 ? 2 : c >= 0xF0 && c < 0xF5 ? 3 : 0;
    if (follow == 0 || i + follow >= name.size()) return false;
    for (size_t k = 1; k <= follow; ++k) {
      if ((static_cast<unsigned char>(name[i + k]) & 0xC0) != 0x80) return false;
    }
    i += follow + 1;
  }
  return !ascii;
}

bool CollectInputs(const std::vector<std::string>& arguments, bool recurse, bool junk_paths,
                   const std::vector<std::string>& excluded, std::vector<InputFile>* files,
                   std::string* error) {
  auto add = [&](const fs::path& path, uint64_t size) -> bool {
    std::string text = path.generic_string();
    std::string name = StoredName(text, junk_paths);
    if (name.empty()) return (*error = text + ": leaves no name to store", false);
    files->push_back({text, name, size});
    return true;
  };
  for (const std::string& argument : arguments) {
    std::error_code ec;
    fs::path path(argument);
    fs::file_status status = fs::status(path, ec);
    if (ec || !fs::exists(status)) {
      *error = "cannot read " + argument + ": " + (ec ? ec.message() : "no such file or folder");
      return false;
    }
    if (fs::is_regular_file(status)) {
      if (IsExcluded(path, excluded)) continue;
      uint64_t size = fs::file_size(path, ec);
      if (!add(path, ec ? 0 : size)) return false;
      continue;
    }
    if (!fs::is_directory(status)) {
      *error = argument + " is not a regular file";
      return false;
    }
    if (!recurse) {
      *error = argument + " is a folder (-r packs what it holds)";
      return false;
    }
    std::vector<std::pair<std::string, uint64_t>> found;
    fs::recursive_directory_iterator walk(path, fs::directory_options::none, ec);
    for (; !ec && walk != fs::recursive_directory_iterator(); walk.increment(ec)) {
      const fs::directory_entry& entry = *walk;
      std::error_code entry_ec;
      fs::file_status entry_status = entry.status(entry_ec);
      if (entry_ec) {
        *error = "cannot read " + entry.path().string() + ": " + entry_ec.message();
        return false;
      }
      // Folders are walked into, not stored; symbolic links to files are
      // stored with the file's bytes; sockets, pipes and devices are not files.
      if (!fs::is_regular_file(entry_status) || IsExcluded(entry.path(), excluded)) continue;
      uint64_t size = fs::file_size(entry.path(), entry_ec);
      found.emplace_back(entry.path().generic_string(), entry_ec ? 0 : size);
    }
    if (ec) {
      *error = "cannot read the folder " + argument + ": " + ec.message();
      return false;
    }
    // The walk's order is the file system's; name order makes archives
    // reproducible.
    std::sort(found.begin(), found.end());
    for (const auto& [text, size] : found) {
      if (!add(fs::path(text), size)) return false;
    }
  }
  return true;
}

}  // namespace pack

// The fuzz targets without libFuzzer: each input file (a file, or every file
// in a folder) goes once through the target's entry point, so that the seeds
// and the kept findings run in every ordinary test run. A target reports a
// broken rule by aborting, which fails the run.
//   <target>_replay FILE_OR_FOLDER...
#include <dirent.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

bool ReadWhole(const std::string& path, std::vector<uint8_t>* bytes) {
  FILE* file = fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  bytes->clear();
  uint8_t block[65536];
  size_t n;
  while ((n = fread(block, 1, sizeof block, file)) > 0)
    bytes->insert(bytes->end(), block, block + n);
  const bool read = ferror(file) == 0;
  fclose(file);
  return read;
}

// The files a command-line argument names, in a fixed order.
bool Inputs(const std::string& argument, std::vector<std::string>* paths) {
  struct stat info;
  if (stat(argument.c_str(), &info) != 0) return false;
  if (!S_ISDIR(info.st_mode)) {
    paths->push_back(argument);
    return true;
  }
  DIR* folder = opendir(argument.c_str());
  if (folder == nullptr) return false;
  std::vector<std::string> found;
  while (const dirent* entry = readdir(folder)) {
    const std::string path = argument + "/" + entry->d_name;
    if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
      found.push_back(path);
  }
  closedir(folder);
  std::sort(found.begin(), found.end());
  paths->insert(paths->end(), found.begin(), found.end());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    if (!Inputs(argv[i], &paths)) {
      fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[i]);
      return 1;
    }
  }
  if (paths.empty()) {
    fprintf(stderr, "%s: no inputs to replay\n", argv[0]);
    return 1;
  }
  std::vector<uint8_t> bytes;
  for (const std::string& path : paths) {
    if (!ReadWhole(path, &bytes)) {
      fprintf(stderr, "%s: cannot read %s\n", argv[0], path.c_str());
      return 1;
    }
    // A failure names its input before the target aborts.
    fprintf(stderr, "%s\n", path.c_str());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  }
  printf("%zu inputs replayed\n", paths.size());
  return 0;
}

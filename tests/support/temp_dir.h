// A scratch folder that exists for one test and is removed, with everything
// in it, when the object goes away. Folders are made in the build tree rather
// than in /tmp, which is often mounted without the right to execute, and a
// self-extracting file must run from there.
#ifndef VORDEX_TESTS_SUPPORT_TEMP_DIR_H_
#define VORDEX_TESTS_SUPPORT_TEMP_DIR_H_

#include <sys/types.h>

#include <string>
#include <vector>

namespace test_support {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The folder's real path (symbolic links resolved), without a final '/'.
  const std::string& path() const { return path_; }
  // path() + "/" + relative.
  std::string Join(const std::string& relative) const;

  // Writes a file (made with `mode`, whatever the umask) and returns its path.
  std::string WriteFile(const std::string& relative, const std::string& bytes,
                        mode_t mode = 0644) const;
  std::string MakeDir(const std::string& relative) const;

 private:
  std::string path_;
};

// The whole content of a file; aborts the test program when it cannot be read.
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);

// Every path under `root`, relative and sorted: folders end in '/', symbolic
// links in '@', FIFOs in '|'. Links are listed, never followed.
std::vector<std::string> ListTree(const std::string& root);

}  // namespace test_support

#endif  // VORDEX_TESTS_SUPPORT_TEMP_DIR_H_

/*
 * Makes a scratch folder for each TempDir object, fills it on request and deletes the tree in the
 * destructor, with free helpers to read a file, test for a path and list a tree. The constructor
 * gets the parent folder from ScratchBase, lets mkdtemp pick a unique name and stores the resolved
 * path that Join builds on. Failures while making, writing or reading end in Die, so callers get
 * no error codes to check; listing skips what it cannot open or examine.
 */
#include "support/temp_dir.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <ftw.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#ifndef VORDEX_TEST_SCRATCH_DIR
#define VORDEX_TEST_SCRATCH_DIR ""
#endif

namespace test_support {
namespace {

// `prefix` is empty at the top and ends in '/' below it, so names are simply appended: prefix "a/"
// and name "b" give "a/b".
void ListInto(const std::string& root, const std::string& prefix,
              std::vector<std::string>* paths) {
  DIR* folder = opendir((root + "/" + prefix).c_str());
  if (folder == nullptr) return;
  while (struct dirent* item = readdir(folder)) {
    std::string name = item->d_name;
    if (name == "." || name == "..") continue;
    std::string relative = prefix + name;
    struct stat info;
    // lstat describes a link itself, so a link to a parent folder cannot send the recursion round
    // in circles.
    if (lstat((root + "/" + relative).c_str(), &info) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      paths->push_back(relative + "/");
      ListInto(root, relative + "/", paths);
    } else if (S_ISLNK(info.st_mode)) {
      paths->push_back(relative + "@");
    } else if (S_ISFIFO(info.st_mode)) {
      paths->push_back(relative + "|");
    } else {
      paths->push_back(relative);
    }
  }
  closedir(folder);
}

// Reads errno, so it must be called straight after the failing call.
[[noreturn]] void Die(const char* what, const std::string& path) {
  fprintf(stderr, "test support: %s %s: %s\n", what, path.c_str(),
          strerror(errno));
  abort();
}

std::string ScratchBase() {
  const char* chosen = getenv("VORDEX_TEST_SCRATCH");
  // The environment wins over the compiled-in folder, and an empty variable counts as unset.
  std::string base = chosen && *chosen ? chosen : VORDEX_TEST_SCRATCH_DIR;
  if (base.empty()) {
    const char* tmp = getenv("TMPDIR");
    base = tmp && *tmp ? tmp : "/tmp";
  }
  // An existing folder is fine, since many tests share the base. Only the last part of the path is
  // made; its parent must exist.
  if (mkdir(base.c_str(), 0755) != 0 && errno != EEXIST) {
    Die("cannot make", base);
  }
  return base;
}

// Tests may leave folders without write or search permission behind; give
// them back before removing, so that nothing is left over.
int OpenUp(const char* path, const struct stat* info, int type, struct FTW*) {
  // The mask drops the file type from st_mode, and the owner's rights are added to the rest: 0500
  // becomes 0700.
  if (type == FTW_D) chmod(path, (info->st_mode & 07777) | S_IRWXU);
  return 0;
}

// Needs a walk with FTW_DEPTH: rmdir takes only empty folders, so the contents must go first. A
// link is unlinked, not its target.
int RemoveOne(const char* path, const struct stat*, int type, struct FTW*) {
  if (type == FTW_DP || type == FTW_D || type == FTW_DNR) {
    rmdir(path);
  } else {
    unlink(path);
  }
  return 0;
}

}  // namespace

TempDir::TempDir() {
  std::string pattern = ScratchBase() + "/vordex-test-XXXXXX";
  // mkdtemp writes the chosen name over the X's, so it needs the string's own buffer.
  if (mkdtemp(&pattern[0]) == nullptr) Die("cannot make", pattern);
  char real[PATH_MAX];
  // The result is absolute, so path_ still holds after a test changes its working folder.
  if (realpath(pattern.c_str(), real) == nullptr)
    Die("cannot resolve", pattern);
  path_ = real;
}

TempDir::~TempDir() {
  // Two passes, as rights must be restored from the top down but removal goes from the bottom up.
  // FTW_PHYS keeps both from following links out of the tree.
  nftw(path_.c_str(), OpenUp, 16, FTW_PHYS);
  nftw(path_.c_str(), RemoveOne, 16, FTW_PHYS | FTW_DEPTH);
}

std::string TempDir::Join(const std::string& relative) const {
  return path_ + "/" + relative;
}

std::string TempDir::WriteFile(const std::string& relative,
                               const std::string& bytes, mode_t mode) const {
  std::string path = Join(relative);
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) Die("cannot create", path);
  size_t done = 0;
  // write may take only part of the bytes, so the loop goes on from `done`.
  while (done < bytes.size()) {
    ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) Die("cannot write", path);
    done += static_cast<size_t>(put);
  }
  // Unlike the mode given to open, fchmod ignores the umask: under 077, a mode of 0755 stays 0755.
  if (fchmod(fd, mode) != 0) Die("cannot chmod", path);
  close(fd);
  return path;
}

// Makes one level only; a missing parent or an existing folder aborts. The umask does apply here.
std::string TempDir::MakeDir(const std::string& relative) const {
  std::string path = Join(relative);
  if (mkdir(path.c_str(), 0755) != 0) Die("cannot make", path);
  return path;
}

std::string ReadFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Die("cannot open", path);
  std::string bytes;
  char buffer[65536];
  for (;;) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) Die("cannot read", path);
    if (got == 0) break;
    bytes.append(buffer, static_cast<size_t>(got));
  }
  close(fd);
  return bytes;
}

bool Exists(const std::string& path) {
  struct stat info;
  // A link whose target is gone still counts as existing.
  return lstat(path.c_str(), &info) == 0;
}

std::vector<std::string> ListTree(const std::string& root) {
  std::vector<std::string> paths;
  ListInto(root, "", &paths);
  // Sorting compares bytes with the marks included, so "a-b" comes before "a/", and "a/" before
  // "a/b".
  std::sort(paths.begin(), paths.end());
  return paths;
}

}  // namespace test_support

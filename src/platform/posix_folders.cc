// The folders on the way to an output file. Those that come from a stored
// name are entered one at a time with O_NOFOLLOW, so that a symbolic link
// planted among them cannot lead the file out of the output folder; the
// user's own output path is opened as the system resolves it.
//
// The folders entered last stay open, one descriptor per level: the entries
// of one folder, or of folders side by side, come one after the other as a
// rule, and only the levels that differ from the last path are entered anew.
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "platform/posix_internal.h"

namespace platform {
namespace posix {
namespace {

// Levels kept open at most: descriptors are few (a hostile name of a
// thousand levels must not use them all up), and below this depth a folder
// is entered anew for each file.
constexpr size_t kKeptLevels = 16;

struct EnteredFolders {
  char* path = nullptr;  // the path they were entered by
  size_t length = 0;     // up to and including the last level's '/'
  size_t user_end = 0;   // where the user's part ends in it
  // Level 0 is the user's folder (AT_FDCWD for the working folder); level k
  // is the k-th stored folder, whose name ends just before ends[k].
  int* fds = nullptr;
  size_t* ends = nullptr;
  size_t depth = 0;
  size_t capacity = 0;
  // The folder of the last file when it lay below the kept levels.
  int deeper_fd = -1;
};
EnteredFolders g_entered;

void CloseDeeperThan(size_t depth) {
  EnteredFolders& e = g_entered;
  if (e.deeper_fd >= 0) close(e.deeper_fd);
  e.deeper_fd = -1;
  while (e.depth > depth) {
    const int fd = e.fds[--e.depth];
    if (fd >= 0) close(fd);
  }
  e.length = e.depth ? e.ends[e.depth - 1] : 0;
}

bool Push(int fd, size_t end) {
  EnteredFolders& e = g_entered;
  if (e.depth == e.capacity) {
    const size_t wanted = e.capacity ? 2 * e.capacity : 16;
    int* fds = static_cast<int*>(realloc(e.fds, wanted * sizeof(int)));
    if (fds != nullptr) e.fds = fds;
    size_t* ends =
        static_cast<size_t*>(realloc(e.ends, wanted * sizeof(size_t)));
    if (ends != nullptr) e.ends = ends;
    if (fds == nullptr || ends == nullptr) return false;
    e.capacity = wanted;
  }
  e.fds[e.depth] = fd;
  e.ends[e.depth] = end;
  ++e.depth;
  e.length = end;
  return true;
}

// The deepest level that `path` shares with the folders entered last.
size_t SharedDepth(const char* path, size_t user_end, size_t parent_end) {
  const EnteredFolders& e = g_entered;
  if (e.depth == 0 || e.user_end != user_end ||
      memcmp(e.path, path, user_end) != 0) {
    return 0;
  }
  size_t depth = 1;
  while (depth < e.depth && e.ends[depth] <= parent_end &&
         memcmp(e.path + e.ends[depth - 1], path + e.ends[depth - 1],
                e.ends[depth] - e.ends[depth - 1]) == 0) {
    ++depth;
  }
  return depth;
}

// Enters the user's folder, `path` up to `user_end`, as level 0.
bool EnterUserFolder(const char* path, size_t user_end) {
  int fd = AT_FDCWD;
  if (user_end > 0) {
    char* copy = strndup(path, user_end);
    if (copy == nullptr) return false;
    fd = open(copy, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    free(copy);
    if (fd < 0) return false;
  }
  if (Push(fd, user_end)) return true;
  if (fd >= 0) close(fd);
  return false;
}

}  // namespace

bool OpenParent(const char* path, size_t stored_from, int* folder,
                const char** leaf) {
  *folder = AT_FDCWD;
  const char* last = strrchr(path, '/');
  *leaf = last ? last + 1 : path;
  if (last == nullptr) return true;
  const size_t length = strlen(path);
  if (stored_from > length) stored_from = length;
  // The user's part ends at its last '/', which may be the path's last.
  size_t user_end = stored_from;
  while (user_end > 0 && path[user_end - 1] != '/') --user_end;
  const size_t parent_end = static_cast<size_t>(last - path) + 1;
  // No folder of a stored name on the way: the path goes to the system
  // whole, as the user gave it.
  if (user_end >= parent_end) {
    *leaf = path;
    return true;
  }
  *leaf = path + parent_end;
  // Walked one level at a time, a path could grow past what the system
  // takes as one path; it takes no more here.
  if (length >= PATH_MAX) return false;

  EnteredFolders& e = g_entered;
  CloseDeeperThan(SharedDepth(path, user_end, parent_end));
  char* copy = static_cast<char*>(realloc(e.path, parent_end + 1));
  if (copy == nullptr) {
    CloseDeeperThan(0);
    return false;
  }
  e.path = copy;
  memcpy(e.path, path, parent_end);
  e.path[parent_end] = '\0';
  e.user_end = user_end;
  if (e.depth == 0 && !EnterUserFolder(path, user_end)) return false;
  int current = e.fds[e.depth - 1];
  for (size_t start = e.length, end; start < parent_end; start = end) {
    char* slash = strchr(e.path + start, '/');
    end = static_cast<size_t>(slash - e.path) + 1;
    if (end - start == 1) continue;  // "a//b": an empty name, nothing to enter
    *slash = '\0';
    const int fd = openat(current, e.path + start,
                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    *slash = '/';
    if (e.deeper_fd >= 0) {
      close(e.deeper_fd);
      e.deeper_fd = -1;
    }
    if (fd < 0) return false;
    if (current == e.fds[e.depth - 1] && e.depth < kKeptLevels &&
        Push(fd, end)) {
      current = fd;
    } else {
      e.deeper_fd = current = fd;
    }
  }
  *folder = current;
  return true;
}

}  // namespace posix
}  // namespace platform

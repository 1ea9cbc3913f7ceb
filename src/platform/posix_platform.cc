// POSIX implementation of the platform layer: files, devices, memory and
// times. The terminal, keys and signals are in posix_terminal.cc.
#include "platform/posix_platform.h"
#include "platform/system_platform.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "platform/fat_time.h"
#include "platform/posix_internal.h"

namespace platform {
namespace {

mode_t g_umask = 022;

// Handles of files this run created: only those get the entry's time stamp,
// never the console, a device or a redirected standard output.
constexpr int kTrackedHandles = 1024;
bool g_created[kTrackedHandles];

bool IsCreated(Handle handle) {
  return handle >= 0 && handle < kTrackedHandles && g_created[handle];
}

bool HasWildcard(const char* path) { return strpbrk(path, "*?") != nullptr; }

}  // namespace

SystemPlatform::SystemPlatform() {
  // A closed pipe on standard output must not end the run.
  signal(SIGPIPE, SIG_IGN);
  g_umask = umask(022);
  umask(g_umask);
}

// The words main received are the system's own.
void SystemPlatform::TakeArguments(int*, char***) {}

bool SystemPlatform::OwnExecutablePath(const char** path) {
  static char* own_path = nullptr;
  if (own_path == nullptr) {
    size_t size = 256;
    for (;;) {
      char* buffer = static_cast<char*>(malloc(size));
      if (buffer == nullptr) return false;
      ssize_t length = readlink("/proc/self/exe", buffer, size);
      if (length < 0) {
        free(buffer);
        return false;
      }
      if (static_cast<size_t>(length) < size) {
        buffer[length] = '\0';
        own_path = buffer;
        break;
      }
      free(buffer);
      size *= 2;
    }
  }
  *path = own_path;
  return true;
}

// Reported as a system of major version 3 or later, so the archive is opened
// in the sharing mode that denies writers; Linux has no such mode to honour.
uint16_t SystemPlatform::MajorVersion() { return 20; }

Handle SystemPlatform::OpenExisting(const char* path) {
  for (;;) {
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0 || errno != EINTR) return fd >= 0 ? fd : kNoHandle;
  }
}

const char* DevicePathFor(const char* name) {
  static const char* const kNames[] = {"NUL",  "PRN",  "LPT1", "LPT2", "LPT3",
                                       "LPT4", "COM1", "COM2", "COM3", "COM4"};
  static const char* const kPaths[] = {
      "/dev/null", "/dev/lp0",   "/dev/lp0",   "/dev/lp1",   "/dev/lp2",
      "/dev/lp3",  "/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS3"};
  for (size_t i = 0; i < sizeof(kNames) / sizeof(kNames[0]); ++i) {
    if (strcasecmp(name, kNames[i]) == 0) return kPaths[i];
  }
  return nullptr;
}

Handle SystemPlatform::OpenDevice(const char* name) {
  const char* path = DevicePathFor(name);
  if (path == nullptr) return kNoHandle;
  // Never block on a device that is absent or busy, never create a file.
  int fd = open(path, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return kNoHandle;
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

namespace {

constexpr int kWriteFlags = O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW;

int CreateNew(int folder, const char* leaf, mode_t mode) {
  return openat(folder, leaf, kWriteFlags | O_CREAT | O_EXCL, mode);
}

enum class Found { kNothing, kFileToTruncate, kToReplace, kRefused };

// What stands at `leaf`, judged on an open descriptor: a file that may be
// truncated (its descriptor in `fd`), a link or a file with other names that
// a new file must replace, or something the open must refuse.
Found OpenWhatIsThere(int folder, const char* leaf, int* fd) {
  struct stat seen;
  if (fstatat(folder, leaf, &seen, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? Found::kNothing : Found::kRefused;
  }
  // Devices, FIFOs, sockets and folders are not even opened: an open can
  // block, or act on a device.
  if (!S_ISREG(seen.st_mode) && !S_ISLNK(seen.st_mode)) return Found::kRefused;
  // Non-blocking in case a FIFO took the name since the look above.
  *fd = openat(folder, leaf, kWriteFlags | O_NONBLOCK);
  if (*fd < 0) {
    if (errno == ELOOP) return Found::kToReplace;  // a symbolic link
    return errno == ENOENT ? Found::kNothing : Found::kRefused;
  }
  struct stat opened;
  Found found = Found::kFileToTruncate;
  if (fstat(*fd, &opened) != 0 || !S_ISREG(opened.st_mode) ||
      (opened.st_mode & 0222) == 0) {
    // A file nobody may write is not replaced, not even by root.
    found = Found::kRefused;
  } else if (opened.st_nlink > 1) {
    // Other names (hard links, perhaps outside the output folder) keep what
    // they hold: a new file takes this name alone.
    found = Found::kToReplace;
  }
  if (found != Found::kFileToTruncate) close(*fd);
  return found;
}

// The file at `leaf` in `folder`, made or replaced: its descriptor, or -1.
// It is noted as the file being written from the moment it is opened (a
// replaced file before its truncation, a new one before its creation), so
// that a signal ending the run takes it along.
int MakeOutputFile(int folder, const char* leaf, mode_t mode) {
  int fd = -1;
  switch (OpenWhatIsThere(folder, leaf, &fd)) {
    case Found::kFileToTruncate:
      posix::NoteOutput(folder, leaf, fd);
      if (ftruncate(fd, 0) != 0) {
        posix::NoteFileDone(fd);
        close(fd);
        return -1;
      }
      fchmod(fd, mode & ~g_umask);
      return fd;
    case Found::kToReplace:
      if (unlinkat(folder, leaf, 0) != 0) return -1;
      [[fallthrough]];
    case Found::kNothing:
      posix::NoteOutput(folder, leaf, -1);
      // Exclusive: whatever takes the name meanwhile makes the open fail.
      fd = CreateNew(folder, leaf, mode);
      posix::NoteOutput(folder, leaf, fd);
      return fd;
    case Found::kRefused:
      break;
  }
  return -1;
}

}  // namespace

// Names are created as the bytes they are stored as, whatever their encoding.
Handle SystemPlatform::CreateOutput(const char* path, size_t stored_from,
                                    NameEncoding, uint16_t attributes,
                                    uint16_t unix_permissions) {
  mode_t mode = unix_permissions != kNoUnixPermissions
                    ? static_cast<mode_t>(unix_permissions & 0777)
                : (attributes & kAttrReadOnly) ? 0444
                                               : 0666;
  int folder;
  const char* leaf;
  if (!posix::OpenParent(path, stored_from, &folder, &leaf)) return kNoHandle;
  posix::GuardSignals();
  const int fd = MakeOutputFile(folder, leaf, mode);
  if (fd < 0) return kNoHandle;
  if (fd < kTrackedHandles) g_created[fd] = true;
  return fd;
}

uint32_t SystemPlatform::Read(Handle handle, void* buffer, uint32_t count) {
  uint32_t total = 0;
  char* into = static_cast<char*>(buffer);
  while (total < count) {
    ssize_t got = read(handle, into + total, count - total);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    total += static_cast<uint32_t>(got);
  }
  return total;
}

uint32_t SystemPlatform::Write(Handle handle, const void* buffer,
                               uint32_t count) {
  uint32_t total = 0;
  const char* from = static_cast<const char*>(buffer);
  while (total < count) {
    ssize_t put = write(handle, from + total, count - total);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
    total += static_cast<uint32_t>(put);
  }
  return total;
}

bool SystemPlatform::IsTerminal(Handle handle) { return isatty(handle) == 1; }

bool SystemPlatform::Seek(Handle handle, int64_t distance, SeekOrigin origin,
                          uint32_t* position) {
  int whence = origin == SeekOrigin::kStart     ? SEEK_SET
               : origin == SeekOrigin::kCurrent ? SEEK_CUR
                                                : SEEK_END;
  off_t reached = lseek(handle, static_cast<off_t>(distance), whence);
  // Archive positions are 32 bits; a position beyond them cannot be named.
  if (reached < 0 || reached > static_cast<off_t>(UINT32_MAX)) return false;
  *position = static_cast<uint32_t>(reached);
  return true;
}

void SystemPlatform::Close(Handle handle) {
  if (handle == 0 || handle == kNoHandle) return;
  if (handle > 0 && handle < kTrackedHandles) g_created[handle] = false;
  // Closed, a file is complete: a signal from now on leaves it.
  posix::NoteFileDone(handle);
  close(handle);
}

bool SystemPlatform::Delete(const char* path, size_t, NameEncoding) {
  return unlink(path) == 0;
}

bool SystemPlatform::MakeDirectory(const char* path, size_t stored_from,
                                   NameEncoding) {
  int folder;
  const char* leaf;
  return posix::OpenParent(path, stored_from, &folder, &leaf) &&
         mkdirat(folder, leaf, 0777) == 0;
}

// Any byte but '/' and zero may stand in a name, and none opens a device.
bool SystemPlatform::RefusesName(const char*, NameEncoding) { return false; }

bool SystemPlatform::QueryAttributes(const char* path, uint16_t* attributes) {
  if (HasWildcard(path)) return false;
  struct stat found;
  if (stat(path, &found) != 0) return false;
  uint16_t word = 0;
  if (S_ISDIR(found.st_mode)) word |= kAttrDirectory;
  if ((found.st_mode & 0222) == 0) word |= kAttrReadOnly;
  *attributes = word;
  return true;
}

void ToFatDateTime(int64_t seconds, uint16_t* fat_date, uint16_t* fat_time) {
  time_t when = static_cast<time_t>(seconds);
  struct tm local = {};
  if (localtime_r(&when, &local) == nullptr) local.tm_year = -1900;
  FatWordsFromFields(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                     local.tm_hour, local.tm_min, local.tm_sec, fat_date,
                     fat_time);
}

int64_t FromFatDateTime(uint16_t fat_date, uint16_t fat_time) {
  struct tm local = {};
  local.tm_year = (fat_date >> 9) + 80;
  local.tm_mon = ((fat_date >> 5) & 0x0F) - 1;
  local.tm_mday = fat_date & 0x1F;
  local.tm_hour = fat_time >> 11;
  local.tm_min = (fat_time >> 5) & 0x3F;
  local.tm_sec = (fat_time & 0x1F) * 2;
  local.tm_isdst = -1;
  return static_cast<int64_t>(mktime(&local));
}

bool SystemPlatform::FindFile(const char* path, size_t, NameEncoding,
                              uint16_t* fat_date, uint16_t* fat_time) {
  struct stat found;
  if (stat(path, &found) != 0 || !S_ISREG(found.st_mode)) return false;
  ToFatDateTime(found.st_mtime, fat_date, fat_time);
  return true;
}

void SystemPlatform::SetFileTime(Handle handle, uint16_t fat_date,
                                 uint16_t fat_time) {
  if (!IsCreated(handle)) return;
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(FromFatDateTime(fat_date, fat_time));
  times[1].tv_nsec = 0;
  futimens(handle, times);
}

void* SystemPlatform::Allocate(size_t size, MemoryKind) {
  return malloc(size ? size : 1);
}

void* SystemPlatform::Reallocate(void* block, size_t size) {
  return realloc(block, size ? size : 1);
}

void SystemPlatform::Release(void* block) { free(block); }

void SystemPlatform::Exit(int code) { _exit(code & 0xFF); }

}  // namespace platform

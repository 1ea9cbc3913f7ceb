// POSIX implementation of the platform layer. It owns the terminal while a key
// is awaited and gives it back on every way out, signals included.
#include "platform/posix_platform.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace platform {
namespace {

PosixPlatform g_real_platform;
Platform* g_current = &g_real_platform;

mode_t g_umask = 022;

// Handles of files this run created: only those get the entry's time stamp,
// never the console, a device or a redirected standard output.
constexpr int kTrackedHandles = 1024;
bool g_created[kTrackedHandles];

bool IsCreated(Handle handle) {
  return handle >= 0 && handle < kTrackedHandles && g_created[handle];
}

// ---- Keyboard -------------------------------------------------------------

int g_tty = -2;  // -2: not opened yet; -1: there is no terminal
struct termios g_saved_mode;
volatile sig_atomic_t g_mode_switched = 0;

constexpr int kGuardedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kGuardedCount = sizeof(kGuardedSignals) / sizeof(kGuardedSignals[0]);

// Gives the terminal its mode back, then lets the signal do what it would
// have done: the program must never leave the terminal without echo.
void RestoreAndReraise(int signal_number) {
  if (g_mode_switched) {
    tcsetattr(g_tty, TCSANOW, &g_saved_mode);
    g_mode_switched = 0;
  }
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

int Terminal() {
  if (g_tty == -2) {
    g_tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (g_tty >= 0 && !isatty(g_tty)) {
      close(g_tty);
      g_tty = -1;
    }
  }
  return g_tty;
}

// Reads one byte, retrying after interruptions. 1 on success, 0 at end of
// input, -1 on failure.
int ReadByte(int fd, unsigned char* byte) {
  for (;;) {
    ssize_t got = read(fd, byte, 1);
    if (got >= 0) return static_cast<int>(got);
    if (errno != EINTR) return -1;
  }
}

bool MoreBytesWithin(int fd, int milliseconds) {
  struct pollfd waiting = {fd, POLLIN, 0};
  for (;;) {
    int ready = poll(&waiting, 1, milliseconds);
    if (ready >= 0) return ready > 0 && (waiting.revents & POLLIN);
    if (errno != EINTR) return false;
  }
}

// A key that sends an escape sequence arrives as ESC and more bytes at once;
// a lone ESC is the Esc key. Sequences are swallowed whole.
constexpr int kSequenceGapMs = 40;

int ReadKeyFromTerminal(int fd) {
  struct termios mode;
  if (tcgetattr(fd, &mode) != 0) return kNoKeyboard;
  struct sigaction guard = {};
  guard.sa_handler = RestoreAndReraise;
  sigemptyset(&guard.sa_mask);
  struct sigaction previous[kGuardedCount];
  for (int i = 0; i < kGuardedCount; ++i) {
    sigaction(kGuardedSignals[i], nullptr, &previous[i]);
    // A signal the caller chose to ignore stays ignored.
    if (previous[i].sa_handler != SIG_IGN) {
      sigaction(kGuardedSignals[i], &guard, nullptr);
    }
  }
  g_saved_mode = mode;
  struct termios raw = mode;
  raw.c_lflag &= ~(ICANON | ECHO | ECHONL | IEXTEN);
  raw.c_lflag |= ISIG;
  raw.c_iflag &= ~(ICRNL | INLCR | IGNCR);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  g_mode_switched = 1;
  tcsetattr(fd, TCSANOW, &raw);

  unsigned char byte = 0;
  int key;
  if (ReadByte(fd, &byte) != 1) {
    key = kNoKeyboard;
  } else if (byte == 0x1B && MoreBytesWithin(fd, kSequenceGapMs)) {
    unsigned char rest;
    do {
      if (ReadByte(fd, &rest) != 1) break;
    } while (MoreBytesWithin(fd, kSequenceGapMs));
    key = kKeyWithoutCharacter;
  } else {
    key = byte;
  }

  tcsetattr(fd, TCSANOW, &g_saved_mode);
  g_mode_switched = 0;
  for (int i = 0; i < kGuardedCount; ++i) {
    sigaction(kGuardedSignals[i], &previous[i], nullptr);
  }
  return key;
}

bool HasWildcard(const char* path) { return strpbrk(path, "*?") != nullptr; }

}  // namespace

Platform& Os() { return *g_current; }

namespace internal {
Platform* SetPlatform(Platform* platform) {
  Platform* previous = g_current;
  g_current = platform ? platform : &g_real_platform;
  return previous;
}
}  // namespace internal

PosixPlatform::PosixPlatform() {
  // A closed pipe on standard output must not end the run.
  signal(SIGPIPE, SIG_IGN);
  g_umask = umask(022);
  umask(g_umask);
}

bool PosixPlatform::OwnExecutablePath(const char** path) {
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
uint16_t PosixPlatform::MajorVersion() { return 20; }

Handle PosixPlatform::OpenExisting(const char* path) {
  for (;;) {
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0 || errno != EINTR) return fd >= 0 ? fd : kNoHandle;
  }
}

const char* DevicePathFor(const char* name) {
  static const char* const kNames[] = {"NUL",  "PRN",  "LPT1", "LPT2", "LPT3",
                                       "LPT4", "COM1", "COM2", "COM3", "COM4"};
  static const char* const kPaths[] = {
      "/dev/null", "/dev/lp0",    "/dev/lp0",    "/dev/lp1",    "/dev/lp2",
      "/dev/lp3",  "/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS3"};
  for (size_t i = 0; i < sizeof(kNames) / sizeof(kNames[0]); ++i) {
    if (strcasecmp(name, kNames[i]) == 0) return kPaths[i];
  }
  return nullptr;
}

Handle PosixPlatform::OpenDevice(const char* name) {
  const char* path = DevicePathFor(name);
  if (path == nullptr) return kNoHandle;
  // Never block on a device that is absent or busy, never create a file.
  int fd = open(path, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return kNoHandle;
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

Handle PosixPlatform::CreateOutput(const char* path, uint16_t attributes) {
  mode_t mode = (attributes & kAttrReadOnly) ? 0444 : 0666;
  struct stat existing;
  bool replacing = false;
  if (lstat(path, &existing) == 0) {
    if (S_ISLNK(existing.st_mode)) {
      if (unlink(path) != 0) return kNoHandle;
    } else if (S_ISREG(existing.st_mode)) {
      // A file nobody may write is not replaced, not even by root.
      if ((existing.st_mode & 0222) == 0) return kNoHandle;
      // A file with other names (hard links, perhaps outside the output
      // folder) is not written through either: the new file takes this name
      // alone and the other names keep what they hold.
      if (existing.st_nlink > 1) {
        if (unlink(path) != 0) return kNoHandle;
      } else {
        replacing = true;
      }
    } else {
      return kNoHandle;
    }
  }
  int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK;
  flags |= replacing ? O_TRUNC : (O_CREAT | O_EXCL);
  int fd = open(path, flags, mode);
  if (fd < 0) return kNoHandle;
  struct stat opened;
  if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    close(fd);
    return kNoHandle;
  }
  fcntl(fd, F_SETFL, 0);  // the open was non-blocking only to refuse FIFOs
  if (replacing) fchmod(fd, mode & ~g_umask);
  if (fd < kTrackedHandles) g_created[fd] = true;
  return fd;
}

uint32_t PosixPlatform::Read(Handle handle, void* buffer, uint32_t count) {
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

uint32_t PosixPlatform::Write(Handle handle, const void* buffer,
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

bool PosixPlatform::Seek(Handle handle, int64_t distance, SeekOrigin origin,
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

void PosixPlatform::Close(Handle handle) {
  if (handle == 0 || handle == kNoHandle) return;
  if (handle > 0 && handle < kTrackedHandles) g_created[handle] = false;
  close(handle);
}

bool PosixPlatform::Delete(const char* path) { return unlink(path) == 0; }

bool PosixPlatform::MakeDirectory(const char* path) {
  return mkdir(path, 0777) == 0;
}

bool PosixPlatform::QueryAttributes(const char* path, uint16_t* attributes) {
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
  struct tm local;
  if (localtime_r(&when, &local) == nullptr || local.tm_year < 80) {
    *fat_date = (1 << 5) | 1;  // 1980-01-01
    *fat_time = 0;
    return;
  }
  if (local.tm_year > 207) {
    *fat_date = static_cast<uint16_t>((127 << 9) | (12 << 5) | 31);
    *fat_time = static_cast<uint16_t>((23 << 11) | (59 << 5) | 29);
    return;
  }
  *fat_date = static_cast<uint16_t>(((local.tm_year - 80) << 9) |
                                    ((local.tm_mon + 1) << 5) | local.tm_mday);
  *fat_time = static_cast<uint16_t>((local.tm_hour << 11) |
                                    (local.tm_min << 5) | (local.tm_sec / 2));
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

bool PosixPlatform::FindFile(const char* path, uint16_t* fat_date,
                             uint16_t* fat_time) {
  struct stat found;
  if (stat(path, &found) != 0 || !S_ISREG(found.st_mode)) return false;
  ToFatDateTime(found.st_mtime, fat_date, fat_time);
  return true;
}

void PosixPlatform::SetFileTime(Handle handle, uint16_t fat_date,
                                uint16_t fat_time) {
  if (!IsCreated(handle)) return;
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(FromFatDateTime(fat_date, fat_time));
  times[1].tv_nsec = 0;
  futimens(handle, times);
}

int PosixPlatform::ReadKey() {
  int fd = Terminal();
  if (fd < 0) return kNoKeyboard;
  int key = ReadKeyFromTerminal(fd);
  // A terminal that reports the end of its input has no keys left to give;
  // every later question is answered as if there were no keyboard.
  if (key == kNoKeyboard) {
    close(fd);
    g_tty = -1;
  }
  return key;
}

void PosixPlatform::FlushKeys() {
  int fd = Terminal();
  if (fd >= 0) tcflush(fd, TCIFLUSH);
}

void* PosixPlatform::Allocate(size_t size, MemoryKind) {
  return malloc(size ? size : 1);
}

void* PosixPlatform::Reallocate(void* block, size_t size) {
  return realloc(block, size ? size : 1);
}

void PosixPlatform::Release(void* block) { free(block); }

void PosixPlatform::Exit(int code) { _exit(code & 0xFF); }

}  // namespace platform

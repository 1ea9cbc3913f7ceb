// Loaded into the stub with LD_PRELOAD, this brings about, at exactly the
// right moment, what a test could otherwise only hope to hit by timing:
//
// - The attacker of a check-then-open race: the first time the program opens
//   a file named VORDEX_SWAP_NAME for writing, the name is first made a hard
//   link (VORDEX_SWAP_KIND=hardlink) or a symbolic link (symlink) to the file
//   VORDEX_SWAP_TO. Whatever the program checked before that open, only what
//   it checks on the opened file can tell.
// - A signal in the middle of an output file: after the first write to a
//   file opened under the name VORDEX_SIGNAL_AFTER_WRITE_TO, the process is
//   sent signal number VORDEX_SIGNAL_NUMBER.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace {

bool g_swapped = false;
int g_signalled_fd = -1;  // the file whose first write raises the signal

bool IsNamed(const char* path, const char* variable) {
  const char* name = getenv(variable);
  if (name == nullptr || path == nullptr) return false;
  const char* slash = strrchr(path, '/');
  return strcmp(slash ? slash + 1 : path, name) == 0;
}

int AfterOpen(int fd, const char* path, int flags) {
  if (fd >= 0 && (flags & O_ACCMODE) != O_RDONLY &&
      IsNamed(path, "VORDEX_SIGNAL_AFTER_WRITE_TO")) {
    g_signalled_fd = fd;
  }
  return fd;
}

void SwapBefore(int folder, const char* path, int flags) {
  if (g_swapped || (flags & O_ACCMODE) == O_RDONLY ||
      !IsNamed(path, "VORDEX_SWAP_NAME")) {
    return;
  }
  const char* target = getenv("VORDEX_SWAP_TO");
  const char* kind = getenv("VORDEX_SWAP_KIND");
  if (target == nullptr || kind == nullptr) return;
  g_swapped = true;
  unlinkat(folder, path, 0);
  if (strcmp(kind, "symlink") == 0) {
    symlinkat(target, folder, path);
  } else {
    linkat(AT_FDCWD, target, folder, path, 0);
  }
}

template <typename Real>
Real Next(const char* name) {
  return reinterpret_cast<Real>(dlsym(RTLD_NEXT, name));
}

mode_t ModeOf(int flags, va_list arguments) {
  return (flags & (O_CREAT | O_TMPFILE)) ? va_arg(arguments, mode_t) : 0;
}

// The real `symbol` (open, open64: no folder; openat, openat64: a folder),
// with the faults around it.
int Open(const char* symbol, int folder, const char* path, int flags,
         mode_t mode) {
  SwapBefore(folder, path, flags);
  const int fd =
      folder == AT_FDCWD && strncmp(symbol, "openat", 6) != 0
          ? Next<int (*)(const char*, int, ...)>(symbol)(path, flags, mode)
          : Next<int (*)(int, const char*, int, ...)>(symbol)(folder, path,
                                                              flags, mode);
  return AfterOpen(fd, path, flags);
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeOf(flags, arguments);
  va_end(arguments);
  return Open("open", AT_FDCWD, path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeOf(flags, arguments);
  va_end(arguments);
  return Open("open64", AT_FDCWD, path, flags, mode);
}

int openat(int folder, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeOf(flags, arguments);
  va_end(arguments);
  return Open("openat", folder, path, flags, mode);
}

int openat64(int folder, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeOf(flags, arguments);
  va_end(arguments);
  return Open("openat64", folder, path, flags, mode);
}

ssize_t write(int fd, const void* buffer, size_t count) {
  const ssize_t written =
      Next<ssize_t (*)(int, const void*, size_t)>("write")(fd, buffer, count);
  if (fd == g_signalled_fd && written > 0) {
    g_signalled_fd = -1;
    const char* number = getenv("VORDEX_SIGNAL_NUMBER");
    if (number != nullptr) kill(getpid(), atoi(number));
  }
  return written;
}

}  // extern "C"

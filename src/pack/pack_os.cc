/*
 * Wraps the system calls for inspecting, reading and writing files and for ending on a signal,
 * turning failures into a result and a reason text. Input goes through an InputHandle, which owns
 * its descriptor; CreateExclusive instead hands a plain descriptor to the caller, who passes it to
 * WriteAll and then to SyncAndClose or CloseQuietly. The reason comes from errno, so it has to be
 * fetched before any further call can change it.
 */
#include "pack/pack_os.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pack {
namespace {

void Fill(const struct stat& st, FileInfo* info) {
  info->kind = S_ISREG(st.st_mode)   ? FileKind::kRegular
               : S_ISDIR(st.st_mode) ? FileKind::kFolder
               : S_ISLNK(st.st_mode) ? FileKind::kLink
                                     : FileKind::kOther;
  // Inode numbers repeat from one file system to another, so the device is part of the identity.
  info->id = {static_cast<uint64_t>(st.st_dev),
              static_cast<uint64_t>(st.st_ino)};
  info->size = static_cast<uint64_t>(st.st_size);
  info->mode = static_cast<uint32_t>(st.st_mode);
  info->modified = static_cast<int64_t>(st.st_mtime);
}

void (*g_cleanup)() = nullptr;

// The signal is blocked while its handler runs, so the raised one stays pending and takes its
// default effect on return. The parent process then sees a death by that signal, not an ordinary
// exit.
void EndBySignal(int number) {
  if (g_cleanup != nullptr) g_cleanup();
  signal(number, SIG_DFL);
  raise(number);
}

}  // namespace

std::string LastReason() { return strerror(errno); }

bool Inspect(const std::string& path, bool follow, FileInfo* info,
             std::string* reason) {
  struct stat st;
  int result = follow ? stat(path.c_str(), &st) : lstat(path.c_str(), &st);
  if (result != 0) {
    *info = FileInfo();
    *reason = LastReason();
    // ENOTDIR means that a parent in the path is not a folder, as in "a/b" where "a" is a file;
    // that counts as missing as well.
    return errno == ENOENT || errno == ENOTDIR;
  }
  Fill(st, info);
  return true;
}

bool ListFolder(const std::string& path, std::vector<std::string>* names,
                std::string* reason) {
  DIR* folder = opendir(path.c_str());
  if (folder == nullptr) return (*reason = LastReason(), false);
  // readdir returns null both at the end and on an error; only errno tells them apart, so it is
  // cleared before each call.
  errno = 0;
  while (struct dirent* item = readdir(folder)) {
    if (strcmp(item->d_name, ".") != 0 && strcmp(item->d_name, "..") != 0)
      names->push_back(item->d_name);
    errno = 0;
  }
  bool failed = errno != 0;
  if (failed) *reason = LastReason();
  closedir(folder);
  return !failed;
}

bool InputHandle::Open(const std::string& path, const FileId* expected,
                       std::string* reason) {
  // Reopening a handle must not leak the descriptor it still holds.
  Close();
  fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd_ < 0) return (*reason = LastReason(), false);
  struct stat st;
  // Asks the descriptor, not the path, so the checks hold for the very file that will be read even
  // if the path is changed meanwhile.
  if (fstat(fd_, &st) != 0) {
    *reason = LastReason();
    Close();
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    *reason = "not a regular file";
    Close();
    return false;
  }
  if (expected != nullptr &&
      !(FileId{static_cast<uint64_t>(st.st_dev),
               static_cast<uint64_t>(st.st_ino)} == *expected)) {
    *reason = "it was replaced by another file after it was listed";
    Close();
    return false;
  }
  size_ = static_cast<uint64_t>(st.st_size);
  // Regular files never block; reads from here on are ordinary ones.
  fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
  return true;
}

bool InputHandle::Seek(uint64_t offset, std::string* reason) {
  if (lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0)
    return (*reason = LastReason(), false);
  return true;
}

bool InputHandle::Read(uint8_t* buffer, size_t size, size_t* got,
                       std::string* reason) {
  for (;;) {
    // May return fewer bytes than asked for before the end; only a count of 0 marks the end.
    ssize_t n = read(fd_, buffer, size);
    if (n >= 0) {
      *got = static_cast<size_t>(n);
      return true;
    }
    if (errno != EINTR) return (*reason = LastReason(), false);
  }
}

void InputHandle::Close() {
  if (fd_ >= 0) close(fd_);
  // Makes a second Close harmless, such as the destructor's after an explicit one.
  fd_ = -1;
}

int CreateExclusive(const std::string& path, uint32_t mode, bool* exists,
                    std::string* reason) {
  // Starts private with 0600; fchmod then sets the wanted bits, since a mode given to open would
  // be cut by the umask.
  int fd = open(path.c_str(),
                O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  *exists = fd < 0 && errno == EEXIST;
  if (fd < 0) return (*reason = LastReason(), -1);
  if (fchmod(fd, static_cast<mode_t>(mode & 07777)) != 0) {
    *reason = LastReason();
    close(fd);
    // The file was created just above, so a failure here removes nothing that existed before.
    unlink(path.c_str());
    return -1;
  }
  return fd;
}

bool WriteAll(int fd, const void* data, size_t size, std::string* reason) {
  const uint8_t* at = static_cast<const uint8_t*>(data);
  while (size != 0) {
    ssize_t n = write(fd, at, size);
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes makes no progress and would otherwise repeat forever.
    if (n <= 0) {
      *reason = n < 0 ? LastReason() : "nothing could be written";
      return false;
    }
    at += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool SyncAndClose(int fd, std::string* reason) {
  // EINVAL means that the descriptor is of a kind that cannot be synced, which is no loss of data.
  bool synced = fsync(fd) == 0 || errno == EINVAL;
  if (!synced) *reason = LastReason();
  bool closed = close(fd) == 0;
  // A failed sync keeps its own reason; the close is reported only when it failed alone.
  if (synced && !closed) *reason = LastReason();
  return synced && closed;
}

void CloseQuietly(int fd) {
  if (fd >= 0) close(fd);
}

void RemoveQuietly(const char* path) { unlink(path); }

bool RenameOver(const std::string& from, const std::string& to,
                std::string* reason) {
  if (rename(from.c_str(), to.c_str()) != 0)
    return (*reason = LastReason(), false);
  return true;
}

uint32_t DefaultFileMode() {
  // The mask can be read only by setting it, so it is 0 for a moment and files created by another
  // thread then would miss it. A mask of 022 gives 0666 & ~022 = 0644.
  mode_t mask = umask(0);
  umask(mask);
  return 0666u & ~static_cast<uint32_t>(mask);
}

void OnTerminatingSignals(void (*cleanup)()) {
  // Set before any handler is installed, so that a signal arriving at once finds it.
  g_cleanup = cleanup;
  static const int kTerminating[] = {
      SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGABRT,   SIGFPE,
      SIGSEGV, SIGPIPE, SIGALRM,   SIGTERM, SIGUSR1,   SIGUSR2,
      SIGBUS,  SIGPROF, SIGSYS,    SIGTRAP, SIGVTALRM, SIGXCPU,
      SIGXFSZ, SIGPOLL, SIGSTKFLT, SIGPWR};
  // The real-time signals end the process by default too.
  sigset_t terminating;
  sigemptyset(&terminating);
  for (int number : kTerminating) sigaddset(&terminating, number);
  // SIGRTMIN and SIGRTMAX may be known only at run time, so they cannot stand in the constant
  // table.
  for (int number = SIGRTMIN; number <= SIGRTMAX; ++number)
    sigaddset(&terminating, number);
  struct sigaction action = {};
  action.sa_handler = EndBySignal;
  // One cleanup at a time: a second signal waits for the first.
  action.sa_mask = terminating;
  for (int number = 1; number <= SIGRTMAX; ++number) {
    if (!sigismember(&terminating, number)) continue;
    struct sigaction old;
    if (sigaction(number, nullptr, &old) != 0) continue;
    // Under nohup, for example, SIGHUP arrives ignored and must not end the run.
    if (old.sa_handler == SIG_IGN) continue;
    sigaction(number, &action, nullptr);
  }
}

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

}  // namespace pack

// The builder's calls into the operating system, in one place: file
// identities, inputs opened without blocking and checked on the descriptor,
// folder listings, the output's existing state, and the signals that must
// not leave a temporary file behind. Every failure carries the system's
// reason as text.
#ifndef VORDEX_PACK_PACK_OS_H_
#define VORDEX_PACK_PACK_OS_H_

#include <stdint.h>

#include <string>
#include <vector>

namespace pack {

// A file as the system knows it, whatever path reaches it.
struct FileId {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileId& other) const {
    return device == other.device && inode == other.inode;
  }
  bool operator<(const FileId& other) const {
    return device != other.device ? device < other.device : inode < other.inode;
  }
};

enum class FileKind { kMissing, kRegular, kFolder, kLink, kOther };

struct FileInfo {
  FileKind kind = FileKind::kMissing;
  FileId id;
  uint64_t size = 0;
  uint32_t mode = 0;     // the type and permission bits as the system has them
  int64_t modified = 0;  // seconds since 1970
};

// What `path` is. `follow`: through symbolic links (a dangling or looping
// link then fails with the reason). False with `reason` when the system
// cannot tell; a path that does not exist is kMissing with `reason` set.
bool Inspect(const std::string& path, bool follow, FileInfo* info,
             std::string* reason);

// The system's text for the last failed call.
std::string LastReason();

// The names in a folder, without "." and "..", in no particular order.
bool ListFolder(const std::string& path, std::vector<std::string>* names,
                std::string* reason);

// An input file open for reading: opened without blocking (a FIFO or a
// device put in its place cannot stall the run), then checked on the
// descriptor to be a regular file and, when `expected` is given, the very
// file that was listed.
class InputHandle {
 public:
  InputHandle() = default;
  ~InputHandle() { Close(); }
  InputHandle(const InputHandle&) = delete;
  InputHandle& operator=(const InputHandle&) = delete;

  bool Open(const std::string& path, const FileId* expected,
            std::string* reason);
  // Moves to `offset` from the start.
  bool Seek(uint64_t offset, std::string* reason);
  // Up to `size` bytes; 0 at the end. False with `reason` on a failure.
  bool Read(uint8_t* buffer, size_t size, size_t* got, std::string* reason);
  void Close();
  bool is_open() const { return fd_ >= 0; }
  // The size the file had when it was opened.
  uint64_t size() const { return size_; }

 private:
  int fd_ = -1;
  uint64_t size_ = 0;
};

// A new file for writing, made exclusively (never an existing one) with
// `mode` as its permission bits, whatever the umask; -1 with `reason`, and
// `exists` set when the name was taken.
int CreateExclusive(const std::string& path, uint32_t mode, bool* exists,
                    std::string* reason);
bool WriteAll(int fd, const void* data, size_t size, std::string* reason);
// Flushes to the disk and closes; false with `reason` when the data may
// not have reached it.
bool SyncAndClose(int fd, std::string* reason);
void CloseQuietly(int fd);
// Removes a file; safe in a signal handler.
void RemoveQuietly(const char* path);
bool RenameOver(const std::string& from, const std::string& to,
                std::string* reason);
// The permission bits a new file gets from the umask (0666 masked).
uint32_t DefaultFileMode();

// Runs `cleanup` on every signal that would end the process, then ends it
// by that signal as the system would have. Signals that were ignored when
// the program started stay ignored. `cleanup` must be async-signal-safe.
void OnTerminatingSignals(void (*cleanup)());

// Whether standard error is a terminal.
bool StandardErrorIsTerminal();

}  // namespace pack

#endif  // VORDEX_PACK_PACK_OS_H_

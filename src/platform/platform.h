// The operating-system layer: every file, device, keyboard, memory and process
// call of the program goes through one Platform object. The real one, a
// SystemPlatform (system_platform.h), maps the calls onto POSIX
// (posix_platform.cc) or Win32 (win32_platform.cc); tests install their own
// to refuse an allocation, shorten a write, take the keyboard away or fail an
// open.
//
// Nothing outside this folder includes an operating-system header.
#ifndef VORDEX_PLATFORM_PLATFORM_H_
#define VORDEX_PLATFORM_PLATFORM_H_

#include <stddef.h>
#include <stdint.h>

namespace platform {

using Handle = int;
// The value a failed open returns; writes to it fail, closing it does nothing.
inline constexpr Handle kNoHandle = -1;
inline constexpr Handle kStandardOutput = 1;

enum class SeekOrigin { kStart = 0, kCurrent = 1, kEnd = 2 };

// Attribute bits of the original file system, as the rest of the program
// speaks them.
inline constexpr uint16_t kAttrReadOnly = 0x01;
inline constexpr uint16_t kAttrDirectory = 0x10;

// CreateOutput without permissions of a Unix mode: the attribute word decides.
inline constexpr uint16_t kNoUnixPermissions = 0xFFFF;

// The result of a key read: a character code 0 to 255, or one of these.
inline constexpr int kKeyWithoutCharacter = -1;  // arrows, function keys
inline constexpr int kNoKeyboard = -2;           // no terminal to read from

// How the bytes of a stored name stand for characters where the system names
// files in characters: in the code page of the system that stored them, or in
// UTF-8, which the archive marks entry by entry. The calls that take a path
// made from a stored name take its encoding; the bytes before `stored_from`
// are the output path the user gave, in the code page of the command line.
// Nothing but the file system's names depends on it: names are shown and
// compared as the bytes they are.
enum class NameEncoding { kCodePage, kUtf8 };

// Where a block comes from. The program asks for small items (specifications,
// the path copy, the end record, the entry table) and for large system blocks
// (entry-record blocks, the work buffers) separately, so each can be refused.
enum class MemoryKind { kSmallHeap, kSystemBlock };

class Platform {
 public:
  // The words of the command line, program name first, as main received
  // them. A system that keeps its own command line in another form replaces
  // them by that line's words in the code page of stored names, so that a
  // file argument and a stored name compare byte for byte; they stay as they
  // are when the system's cannot be had.
  virtual void TakeArguments(int* argc, char*** argv) = 0;
  // The full path of the running executable; false when it cannot be had.
  // The text stays valid for the rest of the run.
  virtual bool OwnExecutablePath(const char** path) = 0;
  // The major version number of the system; decides the archive open mode.
  virtual uint16_t MajorVersion() = 0;

  // An existing file, for reading. kNoHandle on failure.
  virtual Handle OpenExisting(const char* path) = 0;
  // A device for writing, never created and never truncated, opened without
  // blocking. `name` is a device name of the original system (NUL, PRN, LPT1
  // to LPT4, COM1 to COM4, any case); kNoHandle when it has no mapping or the
  // open fails.
  virtual Handle OpenDevice(const char* name) = 0;
  // Creates or replaces a regular file for writing.
  //
  // `stored_from` is the index in `path` where the part made from a stored
  // name begins (before it: the output path the user gave), `encoding` that
  // part's encoding; a part that does not convert fails the open. Folders
  // named from there on are entered without following symbolic links, and a
  // link among them fails the open: a link planted in the output folder must
  // not lead out of it. The user's own part is followed as the system follows
  // it.
  //
  // The file's permissions: `unix_permissions` (0 to 0777) when it is not
  // kNoUnixPermissions, else read-only when the attribute word has
  // kAttrReadOnly and writable otherwise; the umask applies. A replaced file
  // gets the same permissions as a new one.
  //
  // What stands at the name is judged on the opened descriptor, before
  // anything is truncated, so that nothing can be swapped in between: an
  // existing file without any write permission is not replaced; a symbolic
  // link, or a file with other names, is replaced by a new file, never
  // written through; anything else that is not a regular file fails the
  // open at once, without blocking.
  virtual Handle CreateOutput(const char* path, size_t stored_from,
                              NameEncoding encoding, uint16_t attributes,
                              uint16_t unix_permissions) = 0;

  // Bytes read, 0 at the end of the file or on failure.
  virtual uint32_t Read(Handle handle, void* buffer, uint32_t count) = 0;
  // Bytes written, 0 on failure. A count of 0 makes no call.
  virtual uint32_t Write(Handle handle, const void* buffer, uint32_t count) = 0;
  // Whether `handle` writes to a terminal, where someone watches the output
  // as it comes.
  virtual bool IsTerminal(Handle handle) = 0;
  // The rows and columns of the terminal that `handle` writes to; false when
  // it is no terminal or does not report a size.
  virtual bool TerminalSize(Handle handle, uint16_t* rows,
                            uint16_t* columns) = 0;
  // Moves the file pointer; returns false on failure. `position` receives the
  // new absolute position.
  virtual bool Seek(Handle handle, int64_t distance, SeekOrigin origin,
                    uint32_t* position) = 0;
  // Handles 0 and kNoHandle are never closed.
  virtual void Close(Handle handle) = 0;
  // Removes the file at `path`, a path made as for CreateOutput.
  virtual bool Delete(const char* path, size_t stored_from,
                      NameEncoding encoding) = 0;
  // Makes the folder `path` (the umask applies). `stored_from` and `encoding`
  // as for CreateOutput: the folders on the way to it that come from a stored
  // name are entered without following symbolic links.
  virtual bool MakeDirectory(const char* path, size_t stored_from,
                             NameEncoding encoding) = 0;
  // Whether the system would not create `name`, a stored name or the part of
  // one kept below the output folder (levels separated by '/'), as a file of
  // exactly that name, but open a device or a stream, or store another name.
  // The leading '/' and the ".." levels that no system may follow are
  // refused above this layer. A name that does not convert from `encoding`
  // is not refused here: no open of it can succeed, and the open says so.
  virtual bool RefusesName(const char* name, NameEncoding encoding) = 0;
  // The attribute word of an existing path (kAttrDirectory, kAttrReadOnly);
  // false when it does not exist. A path holding '*' or '?' is answered "not
  // found" without asking the system.
  virtual bool QueryAttributes(const char* path, uint16_t* attributes) = 0;
  // Looks for a regular file at exactly `path`, a path made as for
  // CreateOutput, and gives its last-write date and time as FAT words in
  // local time. False when there is none.
  virtual bool FindFile(const char* path, size_t stored_from,
                        NameEncoding encoding, uint16_t* fat_date,
                        uint16_t* fat_time) = 0;
  // Stamps the last-write date and time (FAT words, local time) on a file that
  // this run created with CreateOutput; on any other handle it does nothing.
  virtual void SetFileTime(Handle handle, uint16_t fat_date,
                           uint16_t fat_time) = 0;

  // Waits for one key, without echo; see the result constants above.
  virtual int ReadKey() = 0;
  // Drops keys typed ahead.
  virtual void FlushKeys() = 0;

  // A block of `size` bytes, or nullptr when it cannot be had. Nothing is
  // ever given back except the start-up probe, which passes it to Release.
  virtual void* Allocate(size_t size, MemoryKind kind) = 0;
  // Grows a block from Allocate; nullptr (the old block intact) on refusal.
  virtual void* Reallocate(void* block, size_t size) = 0;
  virtual void Release(void* block) = 0;

  // Ends the process with `code & 0xFF`.
  [[noreturn]] virtual void Exit(int code) = 0;
  // Output held back by a layer above would be lost if a signal ended the
  // process: from now on, a signal that is about to end it first calls
  // `write_out` (once). It runs inside the signal handler, so it may do
  // nothing but write. Signals the process ignores stay ignored.
  virtual void WriteOutBeforeSignal(void (*write_out)()) = 0;

 protected:
  ~Platform() = default;
};

// The platform in use: the real one unless a test installed another.
Platform& Os();

namespace internal {
// Installs `platform` (nullptr restores the real one); returns the previous.
Platform* SetPlatform(Platform* platform);
}  // namespace internal

}  // namespace platform

#endif  // VORDEX_PLATFORM_PLATFORM_H_

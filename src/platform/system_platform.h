// The real platform: the program's operations mapped onto the system it is
// built for, POSIX and Linux (posix_*.cc) or the wide-character Win32 calls
// (win32_*.cc); a build compiles one of the two. Tests derive from it to fail
// one chosen call and pass the rest through.
#ifndef VORDEX_PLATFORM_SYSTEM_PLATFORM_H_
#define VORDEX_PLATFORM_SYSTEM_PLATFORM_H_

#include "platform/platform.h"

namespace platform {

class SystemPlatform : public Platform {
 public:
  SystemPlatform();

  void TakeArguments(int* argc, char*** argv) override;
  bool OwnExecutablePath(const char** path) override;
  uint16_t MajorVersion() override;
  Handle OpenExisting(const char* path) override;
  Handle OpenDevice(const char* name) override;
  Handle CreateOutput(const char* path, size_t stored_from,
                      NameEncoding encoding, uint16_t attributes,
                      uint16_t unix_permissions) override;
  uint32_t Read(Handle handle, void* buffer, uint32_t count) override;
  uint32_t Write(Handle handle, const void* buffer, uint32_t count) override;
  bool IsTerminal(Handle handle) override;
  bool TerminalSize(Handle handle, uint16_t* rows, uint16_t* columns) override;
  bool Seek(Handle handle, int64_t distance, SeekOrigin origin,
            uint32_t* position) override;
  void Close(Handle handle) override;
  bool Delete(const char* path, size_t stored_from,
              NameEncoding encoding) override;
  bool MakeDirectory(const char* path, size_t stored_from,
                     NameEncoding encoding) override;
  bool RefusesName(const char* name, NameEncoding encoding) override;
  bool QueryAttributes(const char* path, uint16_t* attributes) override;
  bool FindFile(const char* path, size_t stored_from, NameEncoding encoding,
                uint16_t* fat_date, uint16_t* fat_time) override;
  void SetFileTime(Handle handle, uint16_t fat_date,
                   uint16_t fat_time) override;
  int ReadKey() override;
  void FlushKeys() override;
  void* Allocate(size_t size, MemoryKind kind) override;
  void* Reallocate(void* block, size_t size) override;
  void Release(void* block) override;
  [[noreturn]] void Exit(int code) override;
  void WriteOutBeforeSignal(void (*write_out)()) override;
};

}  // namespace platform

#endif  // VORDEX_PLATFORM_SYSTEM_PLATFORM_H_

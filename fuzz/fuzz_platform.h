// A platform for fuzzing: the archive and list files are bytes in memory, the
// console and every output go nowhere, there is no keyboard, memory is
// tracked so each input's allocations can be freed, and the process exit of
// a fatal error returns to the fuzz target instead.
#ifndef VORDEX_FUZZ_FUZZ_PLATFORM_H_
#define VORDEX_FUZZ_FUZZ_PLATFORM_H_

#include <setjmp.h>
#include <stddef.h>
#include <stdint.h>

#include <set>
#include <string>

#include "platform/platform.h"

namespace fuzz {

class FuzzPlatform : public platform::Platform {
 public:
  static constexpr platform::Handle kArchive = 3;
  static constexpr platform::Handle kListFile = 4;
  static constexpr platform::Handle kSink = 5;
  static constexpr const char* kArchivePath = "/fuzz/SFX.EXE";
  static constexpr const char* kListPath = "LIST";

  // The run to come reads `archive` as its own executable and `list` as the
  // file named by "@LIST".
  void Load(std::string archive, std::string list);
  // Frees everything allocated since Load.
  void ReleaseAll();

  // Where Exit returns to; the code it was given comes back from setjmp.
  jmp_buf exit_point;

  void TakeArguments(int*, char***) override {}
  bool OwnExecutablePath(const char** path) override;
  uint16_t MajorVersion() override { return 20; }
  platform::Handle OpenExisting(const char* path) override;
  platform::Handle OpenDevice(const char* name) override;
  platform::Handle CreateOutput(const char*, size_t, platform::NameEncoding,
                                uint16_t, uint16_t) override {
    return platform::kNoHandle;
  }
  uint32_t Read(platform::Handle handle, void* buffer, uint32_t count) override;
  uint32_t Write(platform::Handle, const void*, uint32_t count) override {
    return count;
  }
  bool IsTerminal(platform::Handle) override { return false; }
  bool TerminalSize(platform::Handle, uint16_t*, uint16_t*) override {
    return false;
  }
  bool Seek(platform::Handle handle, int64_t distance,
            platform::SeekOrigin origin, uint32_t* position) override;
  void Close(platform::Handle) override {}
  bool Delete(const char*, size_t, platform::NameEncoding) override {
    return false;
  }
  bool MakeDirectory(const char*, size_t, platform::NameEncoding) override {
    return false;
  }
  bool RefusesName(const char*, platform::NameEncoding) override {
    return false;
  }
  bool QueryAttributes(const char*, uint16_t*) override { return false; }
  bool FindFile(const char*, size_t, platform::NameEncoding, uint16_t*,
                uint16_t*) override {
    return false;
  }
  void SetFileTime(platform::Handle, uint16_t, uint16_t) override {}
  int ReadKey() override { return platform::kNoKeyboard; }
  void FlushKeys() override {}
  void* Allocate(size_t size, platform::MemoryKind kind) override;
  void* Reallocate(void* block, size_t size) override;
  void Release(void* block) override;
  [[noreturn]] void Exit(int code) override;
  // The fuzzer's own signal handling stays in place.
  void WriteOutBeforeSignal(void (*)()) override {}

 private:
  struct File {
    std::string bytes;
    size_t position = 0;
  };
  File* FileFor(platform::Handle handle);

  File archive_;
  File list_;
  std::set<void*> blocks_;
};

// Installs one FuzzPlatform for the process and returns it.
FuzzPlatform& InstallFuzzPlatform();

// Puts every global of the run back to its start-up value.
void ResetRun();

}  // namespace fuzz

#endif  // VORDEX_FUZZ_FUZZ_PLATFORM_H_

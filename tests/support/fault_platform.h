// A platform for unit tests that passes every call through to the real one
// and fails the call a test picks: an allocation refused, a write cut short,
// no keyboard or scripted keys, a device or file that cannot be opened. It
// can also capture what is written to a handle instead of writing it.
//
// Constructing one installs it as the platform in use; destroying it puts the
// previous one back. Platform::Exit ends the process, so tests of fatal errors
// run the code under a death test (EXPECT_EXIT), which forks.
#ifndef VORDEX_TESTS_SUPPORT_FAULT_PLATFORM_H_
#define VORDEX_TESTS_SUPPORT_FAULT_PLATFORM_H_

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/system_platform.h"

namespace test_support {

class FaultPlatform : public platform::SystemPlatform {
 public:
  FaultPlatform();
  ~FaultPlatform();
  FaultPlatform(const FaultPlatform&) = delete;
  FaultPlatform& operator=(const FaultPlatform&) = delete;

  // ---- Memory. Allocations are counted from 1, of both kinds together.
  void RefuseAllocationsOf(platform::MemoryKind kind);
  void RefuseAllocationNumber(int n);
  void RefuseAllocationsAbove(size_t bytes);
  void RefuseAllAllocations();
  int allocation_count() const { return allocation_count_; }
  // Sizes asked for, in order, whether granted or not.
  const std::vector<size_t>& allocation_sizes() const { return sizes_; }

  // ---- Writes. Writes are counted from 1 over all handles.
  // The nth write puts only `keep` bytes (0: it fails).
  void ShortenWriteNumber(int n, uint32_t keep);
  // Every write to `handle` puts at most `keep` bytes.
  void ShortenWritesTo(platform::Handle handle, uint32_t keep);
  // Writes to `handle` are kept here instead of reaching the system; each
  // one counts as fully written unless shortened above.
  void CaptureWritesTo(platform::Handle handle);
  // Everything captured, and each captured write on its own.
  std::string Captured() const;
  const std::vector<std::string>& captured_writes() const { return captured_; }
  int write_count() const { return write_count_; }
  // Writes to `handle` count as reaching a terminal. Captured handles are
  // no terminal otherwise; others are what the system says.
  void PretendTerminal(platform::Handle handle);

  // ---- Keyboard.
  void NoKeyboard();
  // Keys answered in order (character codes, or
  // platform::kKeyWithoutCharacter); once they run out there is no keyboard.
  void ScriptKeys(const std::vector<int>& keys);
  int keys_read() const { return keys_read_; }
  int flush_count() const { return flush_count_; }

  // ---- Opens.
  void FailDeviceOpens();
  // OpenExisting or CreateOutput of exactly this path fails.
  void FailOpenOf(const std::string& path);
  // Paths given to CreateOutput, in order.
  const std::vector<std::string>& created_paths() const { return created_; }

  void* Allocate(size_t size, platform::MemoryKind kind) override;
  uint32_t Write(platform::Handle handle, const void* buffer,
                 uint32_t count) override;
  bool IsTerminal(platform::Handle handle) override;
  int ReadKey() override;
  void FlushKeys() override;
  platform::Handle OpenDevice(const char* name) override;
  platform::Handle OpenExisting(const char* path) override;
  platform::Handle CreateOutput(const char* path, size_t stored_from,
                                platform::NameEncoding encoding,
                                uint16_t attributes,
                                uint16_t unix_permissions) override;

 private:
  platform::Platform* previous_;

  bool refuse_small_ = false;
  bool refuse_system_ = false;
  std::set<int> refused_numbers_;
  size_t refuse_above_ = SIZE_MAX;
  int allocation_count_ = 0;
  std::vector<size_t> sizes_;

  std::map<int, uint32_t> shortened_numbers_;
  std::map<platform::Handle, uint32_t> shortened_handles_;
  std::set<platform::Handle> captured_handles_;
  std::set<platform::Handle> terminals_;
  std::vector<std::string> captured_;
  int write_count_ = 0;

  bool keys_scripted_ = false;
  bool no_keyboard_ = false;
  std::vector<int> keys_;
  int keys_read_ = 0;
  int flush_count_ = 0;

  bool fail_devices_ = false;
  std::set<std::string> failed_paths_;
  std::vector<std::string> created_;
};

}  // namespace test_support

#endif  // VORDEX_TESTS_SUPPORT_FAULT_PLATFORM_H_

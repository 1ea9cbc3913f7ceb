/*
 * Keeps the faults a test has asked for in sets, maps and flags, which the overridden platform
 * calls consult before they forward to SystemPlatform. The setters only record, so a fault must be
 * set before the call it is meant to hit. Allocations and writes are numbered as they arrive, and
 * those counters run from construction and are not reset by the setters.
 */
#include "support/fault_platform.h"

#include <algorithm>

namespace test_support {

// Installing returns the platform in use until now, which the destructor puts back. Nested
// instances must therefore be destroyed in reverse order, or a dead one could be left installed.
FaultPlatform::FaultPlatform()
    : previous_(platform::internal::SetPlatform(this)) {}

FaultPlatform::~FaultPlatform() { platform::internal::SetPlatform(previous_); }

void FaultPlatform::RefuseAllocationsOf(platform::MemoryKind kind) {
  if (kind == platform::MemoryKind::kSmallHeap) {
    refuse_small_ = true;
  } else {
    refuse_system_ = true;
  }
}

void FaultPlatform::RefuseAllocationNumber(int n) {
  refused_numbers_.insert(n);
}

void FaultPlatform::RefuseAllocationsAbove(size_t bytes) {
  refuse_above_ = bytes;
}

void FaultPlatform::RefuseAllAllocations() {
  refuse_small_ = true;
  refuse_system_ = true;
}

void FaultPlatform::ShortenWriteNumber(int n, uint32_t keep) {
  shortened_numbers_[n] = keep;
}

void FaultPlatform::ShortenWritesTo(platform::Handle handle, uint32_t keep) {
  shortened_handles_[handle] = keep;
}

void FaultPlatform::CaptureWritesTo(platform::Handle handle) {
  captured_handles_.insert(handle);
}

void FaultPlatform::PretendTerminal(platform::Handle handle) {
  terminals_.insert(handle);
}

bool FaultPlatform::IsTerminal(platform::Handle handle) {
  // Checked before the captured handles, so a handle that is both captured and pretended counts as
  // a terminal.
  if (terminals_.count(handle) != 0) return true;
  if (captured_handles_.count(handle) != 0) return false;
  return SystemPlatform::IsTerminal(handle);
}

std::string FaultPlatform::Captured() const {
  std::string all;
  for (const std::string& one : captured_) all += one;
  return all;
}

// This and ScriptKeys undo each other, so the later call decides.
void FaultPlatform::NoKeyboard() {
  no_keyboard_ = true;
  keys_scripted_ = false;
}

void FaultPlatform::ScriptKeys(const std::vector<int>& keys) {
  keys_ = keys;
  keys_read_ = 0;
  keys_scripted_ = true;
  no_keyboard_ = false;
}

void FaultPlatform::FailDeviceOpens() { fail_devices_ = true; }

void FaultPlatform::FailOpenOf(const std::string& path) {
  failed_paths_.insert(path);
}

void* FaultPlatform::Allocate(size_t size, platform::MemoryKind kind) {
  // Counted before the decision, so a refused request uses up a number too: after
  // RefuseAllocationNumber(2), a retry is number 3 and may succeed.
  ++allocation_count_;
  sizes_.push_back(size);
  const bool refused =
      (kind == platform::MemoryKind::kSmallHeap ? refuse_small_
                                                : refuse_system_) ||
      refused_numbers_.count(allocation_count_) != 0 || size > refuse_above_;
  return refused ? nullptr : SystemPlatform::Allocate(size, kind);
}

uint32_t FaultPlatform::Write(platform::Handle handle, const void* buffer,
                              uint32_t count) {
  // Empty writes take no number, so they don't shift the one a test picked.
  if (count == 0) return 0;  // no call, as on the real platform
  ++write_count_;
  // The tightest limit wins: a count of 10, cut to 6 by number and to 4 by handle, puts 4 bytes.
  uint32_t allowed = count;
  auto by_number = shortened_numbers_.find(write_count_);
  if (by_number != shortened_numbers_.end()) {
    allowed = std::min(allowed, by_number->second);
  }
  auto by_handle = shortened_handles_.find(handle);
  if (by_handle != shortened_handles_.end()) {
    allowed = std::min(allowed, by_handle->second);
  }
  // Follows the shortening, so only the allowed bytes are kept; a write cut to 0 still adds an
  // empty string.
  if (captured_handles_.count(handle) != 0) {
    captured_.emplace_back(static_cast<const char*>(buffer), allowed);
    return allowed;
  }
  if (allowed == 0) return 0;
  return SystemPlatform::Write(handle, buffer, allowed);
}

int FaultPlatform::ReadKey() {
  if (no_keyboard_) return platform::kNoKeyboard;
  if (!keys_scripted_) return SystemPlatform::ReadKey();
  if (static_cast<size_t>(keys_read_) >= keys_.size()) {
    return platform::kNoKeyboard;
  }
  return keys_[keys_read_++];
}

void FaultPlatform::FlushKeys() {
  // Counted even when no real keyboard is flushed; scripted keys stay queued.
  ++flush_count_;
  if (!keys_scripted_ && !no_keyboard_) SystemPlatform::FlushKeys();
}

platform::Handle FaultPlatform::OpenDevice(const char* name) {
  if (fail_devices_) return platform::kNoHandle;
  return SystemPlatform::OpenDevice(name);
}

platform::Handle FaultPlatform::OpenExisting(const char* path) {
  if (failed_paths_.count(path) != 0) return platform::kNoHandle;
  return SystemPlatform::OpenExisting(path);
}

platform::Handle FaultPlatform::CreateOutput(const char* path,
                                             size_t stored_from,
                                             platform::NameEncoding encoding,
                                             uint16_t attributes,
                                             uint16_t unix_permissions) {
  // Recorded first, so refused paths are listed too.
  created_.push_back(path);
  if (failed_paths_.count(path) != 0) return platform::kNoHandle;
  return SystemPlatform::CreateOutput(path, stored_from, encoding, attributes,
                                      unix_permissions);
}

}  // namespace test_support

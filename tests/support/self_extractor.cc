/*
 * Chooses the stub once per process and builds every self-extracting file on its cached bytes. One
 * choice decides the stub's path, the command that starts it and how its paths are shown, so the
 * three agree. An archive is built with the stub's size as its base and then appended to the stub.
 */
#include "support/self_extractor.h"

#include <stdlib.h>
#include <string.h>

#include "support/runner.h"

#ifndef VORDEX_STUB_PATH
#error "VORDEX_STUB_PATH must name the built stub"
#endif
#ifndef VORDEX_WINDOWS_STUB_PATH
#error "VORDEX_WINDOWS_STUB_PATH must name vordex.exe, or be empty"
#endif

namespace test_support {

bool WindowsStubUnderTest() {
  // Read on the first call only, so changing the variable later has no effect. Unset or any value
  // but "windows" means the Linux stub.
  static const bool windows = [] {
    const char* chosen = getenv("VORDEX_TEST_STUB");
    return chosen != nullptr && strcmp(chosen, "windows") == 0;
  }();
  return windows;
}

std::string ShownPath(const std::string& path) {
  // Only absolute paths gain the drive: "/tmp/a" becomes "Z:/tmp/a", its slashes kept.
  if (!WindowsStubUnderTest() || path.empty() || path[0] != '/') return path;
  return "Z:" + path;
}

std::vector<std::string> StubCommand(const std::string& path) {
  if (!WindowsStubUnderTest()) return {path};
  return {WineLoader(), path};
}

const std::string& StubPath() {
  static const std::string path =
      WindowsStubUnderTest() ? VORDEX_WINDOWS_STUB_PATH : VORDEX_STUB_PATH;
  return path;
}

const std::string& StubBytes() {
  static const std::string bytes = ReadFile(StubPath());
  return bytes;
}

uint32_t StubSize() { return static_cast<uint32_t>(StubBytes().size()); }

std::string SelfExtractorBytes(const ZipArchive& archive) {
  return StubBytes() + archive.Build(StubSize());
}

std::string WriteSelfExtractor(const TempDir& dir, const std::string& appended,
                               const std::string& name) {
  return dir.WriteFile(name, StubBytes() + appended, 0755);
}

std::string WriteSelfExtractor(const TempDir& dir, const ZipArchive& archive,
                               const std::string& name) {
  return WriteSelfExtractor(dir, archive.Build(StubSize()), name);
}

}  // namespace test_support

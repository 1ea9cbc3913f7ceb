#include "support/self_extractor.h"

#ifndef VORDEX_STUB_PATH
#error "VORDEX_STUB_PATH must name the built stub"
#endif

namespace test_support {

const std::string& StubPath() {
  static const std::string path = VORDEX_STUB_PATH;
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

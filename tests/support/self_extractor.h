// Self-extracting files for end-to-end tests: the bytes of the real stub
// followed by a test archive whose stored positions are shifted by the stub's
// size, written into a scratch folder and made executable.
#ifndef VORDEX_TESTS_SUPPORT_SELF_EXTRACTOR_H_
#define VORDEX_TESTS_SUPPORT_SELF_EXTRACTOR_H_

#include <stdint.h>

#include <string>

#include "support/temp_dir.h"
#include "support/zip_writer.h"

namespace test_support {

// The stub as built (the `vordex` target) and its bytes.
const std::string& StubPath();
const std::string& StubBytes();
uint32_t StubSize();

// The stub followed by `archive`, built with base = the stub's size.
std::string SelfExtractorBytes(const ZipArchive& archive);

// Writes `dir/name` as the stub followed by `appended` exactly as given (an
// empty string gives the bare stub), mode 0755. Returns the file's real path,
// which is what the program reports as its own.
std::string WriteSelfExtractor(const TempDir& dir, const std::string& appended,
                               const std::string& name = "sfx");
std::string WriteSelfExtractor(const TempDir& dir, const ZipArchive& archive,
                               const std::string& name = "sfx");

}  // namespace test_support

#endif  // VORDEX_TESTS_SUPPORT_SELF_EXTRACTOR_H_

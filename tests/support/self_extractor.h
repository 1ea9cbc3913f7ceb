// Self-extracting files for end-to-end tests: the bytes of the real stub
// followed by a test archive whose stored positions are shifted by the stub's
// size, written into a scratch folder and made executable.
#ifndef VORDEX_TESTS_SUPPORT_SELF_EXTRACTOR_H_
#define VORDEX_TESTS_SUPPORT_SELF_EXTRACTOR_H_

#include <stdint.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/zip_writer.h"

namespace test_support {

// Whether the tests run vordex.exe under Wine instead of the Linux stub: set
// by VORDEX_TEST_STUB=windows in the environment, as the build registers the
// tests that apply to both a second time.
bool WindowsStubUnderTest();

// The path as the stub under test shows it: vordex.exe names its own path as
// Windows gives it, on the drive (Z:) that Wine maps to the root.
std::string ShownPath(const std::string& path);

// The stub under test as built (the `vordex` target, or vordex.exe) and its
// bytes.
const std::string& StubPath();
const std::string& StubBytes();
uint32_t StubSize();

// The words that start the self-extracting file at `path`: the file itself,
// or Wine's loader and the file.
std::vector<std::string> StubCommand(const std::string& path);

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

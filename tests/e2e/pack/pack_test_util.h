// Shared pieces of the builder's end-to-end tests: the real vordex-pack run
// in a scratch folder with its standard output and error apart, the
// archivers nobody here wrote as checks, and a plain reading of the central
// directory of what the builder wrote.
#ifndef VORDEX_TESTS_E2E_PACK_PACK_TEST_UTIL_H_
#define VORDEX_TESTS_E2E_PACK_PACK_TEST_UTIL_H_

#include <gtest/gtest.h>
#include <stdint.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "support/runner.h"
#include "support/temp_dir.h"

namespace pack_e2e {

using namespace test_support;

// One central header as the file holds it, with the entry's data.
struct ListedEntry {
  std::string name;
  uint16_t version_made_by = 0;
  uint16_t version_needed = 0;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint16_t mod_time = 0;
  uint16_t mod_date = 0;
  uint32_t crc32 = 0;
  uint32_t compressed_size = 0;
  uint32_t uncompressed_size = 0;
  uint32_t external_attributes = 0;
  std::string data;  // the compressed bytes behind the local header
};

// The entries of the ZIP archive at the end of `bytes`, in directory order,
// and its comment. Fails the test (and returns what it read) on a file that
// is not a well-formed archive.
std::vector<ListedEntry> ListEntries(const std::string& bytes,
                                     std::string* comment = nullptr);

// The tests' made-up data (support/sample_data.h) as file contents.
std::string Random(size_t size, uint32_t seed, int alphabet = 256);
std::string Text(size_t size, uint32_t seed);

// The full path of an installed program, or "" when it is not installed.
std::string FindTool(const std::string& name);

// `text` holds `line` as one whole line.
bool HasLine(const std::string& text, const std::string& line);

// What a successful run prints on standard output: nothing with -q, else
// the summary line; the packed total is what remains of the file without the
// stub, the headers and the end record.
std::string Summary(const std::string& output_name, const std::string& bytes,
                    uint64_t uncompressed, size_t comment_size = 0);

// The run ended by exit 0 and printed nothing (-q).
::testing::AssertionResult Quiet(const RunResult& run);

// The lines a run without a terminal prints for the entries it wrote, one
// per entry in archive order: "  adding: NAME (METHOD SAVED%)".
std::string AddingLines(const std::string& bytes);

class PackTest : public ::testing::Test {
 protected:
  // Skips the test when unzip or 7zz, which check every archive, is missing.
  void SetUp() override;
  // A file below the scratch folder, with the folders on its way.
  std::string Put(const std::string& relative, const std::string& bytes,
                  mode_t mode = 0644);
  // vordex-pack with `args`, in the scratch folder, with no keyboard.
  RunResult Pack(std::vector<std::string> args);
  // An installed program (unzip, zip, 7zz) with `args`, in the scratch
  // folder; a failure when it is not installed.
  RunResult Tool(const std::string& name, std::vector<std::string> args);
  bool HaveTool(const std::string& name) { return !FindTool(name).empty(); }
  // A program from a path, in the scratch folder.
  RunResult RunProgram(const std::string& path, std::vector<std::string> args,
                       mode_t umask = 022);

  // Checks the self-extracting file `archive` (relative to the scratch
  // folder): the stub tests every entry OK, unzip and 7zz test it without
  // an error, and unzip extracts exactly the files under the folder
  // `expected`, placed below `prefix`. `comment` is the text the stub shows.
  void Verify(const std::string& archive, const std::string& expected,
              const std::string& prefix = "", const std::string& comment = "");

  TempDir dir_;
};

}  // namespace pack_e2e

#endif  // VORDEX_TESTS_E2E_PACK_PACK_TEST_UTIL_H_

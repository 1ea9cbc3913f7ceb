// The real-world archives through the real stub: every entry of every
// fixture, its original compressed stream behind the stub, is tested with
// "OK" and extracted to the CRC-32 and SHA-256 the fixtures README lists.
#include <set>
#include <string>
#include <vector>

#include "e2e/e2e_test_util.h"
#include "test_support.h"

namespace e2e {
namespace {

// The fixture as a self-extracting file: the same entries and compressed
// bytes, with every stored position moved behind the stub.
ZipArchive FixtureArchive(const std::string& archive) {
  ZipArchive zip;
  for (const decompress_test::ZipMember& member :
       decompress_test::ReadZip(decompress_test::FixturePath(archive))) {
    ZipEntry entry;
    entry.name = member.name;
    entry.data.assign(member.data.begin(), member.data.end());
    entry.method = member.method;
    entry.flags = member.flags;
    entry.crc32 = member.crc32;
    entry.uncompressed_size = member.uncompressed_size;
    zip.entries.push_back(entry);
  }
  return zip;
}

class FixtureTest : public SelfExtractorTest {};

TEST_F(FixtureTest, EveryEntryTestsAndExtractsToItsListedDigest) {
  const std::vector<decompress_test::FixtureRow> rows =
      decompress_test::ReadFixtureTable();
  ASSERT_GE(rows.size(), 7u) << "the fixtures README table was not found";
  std::set<std::string> archives;
  for (const auto& row : rows) archives.insert(row.archive);

  for (const std::string& archive : archives) {
    SCOPED_TRACE(archive);
    ZipArchive zip = FixtureArchive(archive);
    std::string expected;
    for (const ZipEntry& entry : zip.entries) expected += TestingLine(entry.name);
    RunResult tested = RunArchive(zip, {"-t"});
    EXPECT_TRUE(Ended(tested, 0, Searching(path_) + "\r\n" + expected));

    // Relative: on the command line a leading '/' starts an option.
    std::string out = dir_.MakeDir(archive + ".out");
    RunResult extracted = RunArchive(zip, {"-o", archive + ".out/"});
    EXPECT_TRUE(extracted.exited && extracted.exit_code == 0)
        << extracted.Describe();
    for (const auto& row : rows) {
      if (row.archive != archive) continue;
      SCOPED_TRACE(row.entry);
      const decompress_test::Bytes content =
          decompress_test::ReadFile(out + "/" + row.entry);
      EXPECT_EQ(content.size(), row.size);
      EXPECT_EQ(decompress_test::Crc32(content), row.crc);
      EXPECT_EQ(decompress_test::Sha256Hex(content).substr(0, 16), row.sha_prefix);
    }
  }
}

}  // namespace
}  // namespace e2e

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
  SKIP_UNLESS_FIXTURES();
  const std::vector<decompress_test::FixtureRow> rows =
      decompress_test::ReadFixtureTable();
  ASSERT_GE(rows.size(), 7u) << "the fixtures README table was not found";
  std::set<std::string> archives;
  for (const auto& row : rows) archives.insert(row.archive);

  for (const std::string& archive : archives) {
    SCOPED_TRACE(archive);
    ZipArchive zip = FixtureArchive(archive);
    std::string expected;
    for (const ZipEntry& entry : zip.entries)
      expected += TestingLine(entry.name);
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
      EXPECT_EQ(decompress_test::Sha256Hex(content).substr(0, 16),
                row.sha_prefix);
    }
  }
}

const char* LabelOf(uint16_t method) {
  return method == 1   ? "UnShrinking: "
         : method == 6 ? "  Exploding: "
                       : " Extracting: ";
}

TEST_F(FixtureTest, ConsoleShowsEveryDecodedEntry) {
  SKIP_UNLESS_FIXTURES();
  for (const std::string archive : {"SHRUNK.ZIP", "imploding-4Kdict-2trees.zip",
                                    "imploding-8Kdict-3trees.zip"}) {
    SCOPED_TRACE(archive);
    ZipArchive zip = FixtureArchive(archive);
    RunResult extracted = RunArchive(zip, {"-o"});
    ASSERT_TRUE(extracted.exited && extracted.exit_code == 0)
        << extracted.Describe();
    std::string expected = Searching(path_) + "\r\n";
    for (const ZipEntry& entry : zip.entries) {
      const decompress_test::Bytes content =
          decompress_test::ReadFile(dir_.Join(entry.name));
      expected += LabelOf(entry.method) + entry.name +
                  "  <to console>\r\n\r\n" +
                  std::string(content.begin(), content.end()) + "\r\n";
    }
    RunResult shown = RunArchive(zip, {"-c"});
    EXPECT_TRUE(Ended(shown, 0, expected));
  }
}

// Warning 19 comes before the last decoded bytes reach the console, and the
// bytes decoded before the invalid code still count.
TEST_F(FixtureTest, InvalidShrunkDataIsReportedBeforeItsLastBytes) {
  ZipEntry entry;
  entry.name = "X";
  entry.method = 1;
  // 9-bit codes, least significant bit first: 'A', then the escape 256 with
  // the unknown sub-code 3.
  entry.data = std::string("\x41\x00\x0e\x00", 4);
  entry.content = "A";
  entry.uncompressed_size = 100;  // decoding reaches the invalid escape
  ZipArchive zip;
  zip.entries = {entry, Stored("NEXT", "next")};
  RunResult run = RunArchive(zip, {"-c"});
  EXPECT_TRUE(Ended(run, 1,
                    Searching(path_) +
                        "\r\nUnShrinking: X  <to console>\r\n\r\n" +
                        WarningText(19, "Invalid Shrunk file") + "\r\nA\r\n" +
                        " Extracting: NEXT  <to console>\r\n\r\nnext\r\n"));
}

}  // namespace
}  // namespace e2e

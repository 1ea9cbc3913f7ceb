// Archives whose positions, counts, lengths and sizes lie: offsets past the
// end of the file, into the stub or into another entry; counts far beyond the
// headers present; headers and comments of the greatest size, and lengths
// that run past the end; data that overlaps other data. Whatever they claim,
// the run ends with its exact messages and writes only what the bytes there
// give.
#include <stdio.h>

#include <optional>
#include <string>
#include <vector>

#include "e2e/hostile/hostile_case.h"

namespace e2e {
namespace {

const std::string kOneText = "first entry\r\n";
const std::string kTwoText = "second entry\r\n";
ZipEntry One() { return Stored("ONE.TXT", kOneText); }
ZipEntry Two() { return Stored("TWO.TXT", kTwoText); }
// A stored entry's local header: the signature, 26 bytes of fields and no
// name or extra field.
constexpr size_t kLocalFixed = 30;

ZipArchive OneAndTwo() {
  ZipArchive zip;
  zip.entries = {One(), Two()};
  return zip;
}

ZipArchive WithDirectoryAt(uint32_t offset) {
  ZipArchive zip = OneAndTwo();
  zip.central_directory_offset = offset;
  return zip;
}

// The central directory starting exactly at the end of the file.
std::string DirectoryAtTheEnd(uint32_t base) {
  ZipArchive zip = OneAndTwo();
  const size_t size = zip.Build(base).size();
  zip.central_directory_offset = static_cast<uint32_t>(base + size);
  return zip.Build(base);
}

ZipArchive TwoAt(uint32_t offset) {
  ZipArchive zip = OneAndTwo();
  zip.entries[1].local_header_offset = offset;
  return zip;
}

// ONE's data holds a whole local header of its own with the data "inner!";
// TWO's stored offset points at ONE's data, in front of that header.
std::string TwoInsideOnesData(uint32_t base) {
  const std::string inner = "inner!";
  std::string header("PK\x03\x04", 4);
  PutU16(&header, 10);  // version needed
  PutU16(&header, 0);   // flags
  PutU16(&header, 0);   // stored
  PutU16(&header, 0);   // time
  PutU16(&header, 0);   // date
  PutU32(&header, Crc32(inner));
  PutU32(&header, static_cast<uint32_t>(inner.size()));
  PutU32(&header, static_cast<uint32_t>(inner.size()));
  PutU16(&header, 0);  // name length
  PutU16(&header, 0);  // extra length
  ZipArchive zip;
  zip.entries = {Stored("ONE.TXT", "lead" + header + inner),
                 Stored("TWO.TXT", inner)};
  zip.entries[1].local_header_offset =
      static_cast<uint32_t>(base + kLocalFixed + zip.entries[0].name.size());
  return zip.Build(base);
}

// Both central headers name the one local header of ONE.
ZipArchive TwoNamesForOneHeader() {
  ZipArchive zip;
  zip.entries = {One(), Stored("ALIAS.TXT", kOneText)};
  zip.entries[1].local_header_offset_shift =
      -static_cast<int64_t>(kLocalFixed + 7 + kOneText.size());
  return zip;
}

// TWO, the last entry, claims 46 bytes more than its data: the first
// central header is read as the rest of it.
ZipArchive TwoRunsIntoTheDirectory() {
  ZipArchive zip = OneAndTwo();
  zip.entries[1].compressed_size = static_cast<uint32_t>(kTwoText.size() + 46);
  return zip;
}

ZipArchive ManyEntries() {
  ZipArchive zip;
  zip.entries.reserve(65535);
  zip.entries.push_back(Stored("FIRST.TXT", "the first"));
  for (int i = 1; i < 65534; ++i) {
    char name[16];
    snprintf(name, sizeof name, "E%05d.TXT", i);
    zip.entries.push_back(Stored(name, ""));
  }
  zip.entries.push_back(Stored("LAST.TXT", "the last"));
  return zip;
}

const std::string kLongName = std::string(65531, 'N') + ".TXT";

// A central header of the greatest size: name, extra field and comment of
// 65,535 bytes each. The local header keeps a short name.
ZipArchive LargestHeader(const std::string& name) {
  ZipArchive zip;
  ZipEntry entry = Stored(name, "big header");
  entry.extra = std::string(65535, 'x');
  entry.comment = std::string(65535, 'c');
  entry.local_name = "L";
  entry.local_extra = "";
  zip.entries = {entry, One()};
  return zip;
}

// Nearly the greatest archive comment, as lines of text.
std::string LongComment() {
  std::string comment;
  while (comment.size() < 65535) comment += "a line of the archive comment\r\n";
  comment.resize(65535);
  return comment;
}

ZipArchive CommentOf(const std::string& comment,
                     std::optional<uint16_t> length = std::nullopt) {
  ZipArchive zip;
  zip.entries = {One()};
  zip.comment = comment;
  zip.comment_length = length;
  return zip;
}

// The last central header's comment length claims 65,535 bytes that are not
// there: the file ends inside the header.
std::string CentralCommentPastTheEnd(uint32_t base) {
  ZipArchive zip = OneAndTwo();
  std::string bytes = zip.Build(base);
  size_t last = bytes.rfind(std::string("PK\x01\x02", 4));
  PatchU16(&bytes, last + 32, 0xFFFF);
  return bytes;
}

// The comment ends the file with a signature and three bytes: a local header
// cut short, where the entry's stored offset points.
std::string LocalHeaderCutShort(uint32_t base) {
  const std::string tail = std::string("PK\x03\x04", 4) + "cut";
  ZipArchive zip;
  zip.entries = {Stored("CUT.TXT", "lost data")};
  zip.comment = tail;
  const size_t at = zip.Build(base).rfind(tail);
  zip.entries[0].local_header_offset = static_cast<uint32_t>(base + at);
  return zip.Build(base);
}

// ONE's local name and extra lengths are 65,535 each: far past the end.
std::string LocalLengthsPastTheEnd(uint32_t base) {
  std::string bytes = OneAndTwo().Build(base);
  PatchU16(&bytes, 26, 0xFFFF);
  PatchU16(&bytes, 28, 0xFFFF);
  return bytes;
}

ZipArchive TwoWithSizes(std::optional<uint32_t> compressed,
                        std::optional<uint32_t> uncompressed) {
  ZipArchive zip = OneAndTwo();
  zip.entries[1].compressed_size = compressed;
  zip.entries[1].uncompressed_size = uncompressed;
  return zip;
}

const std::string kOneExtracted = Extracting("ONE.TXT") + "\r\n";
const std::string kTwoExtracted = Extracting("TWO.TXT") + "\r\n";
const std::string kOneTested = TestingLine("ONE.TXT");
const std::string kTwoTested = TestingLine("TWO.TXT");
const Node kOneFile = {"work/ONE.TXT", kOneText};
const Node kTwoFile = {"work/TWO.TXT", kTwoText};

INSTANTIATE_TEST_SUITE_P(
    Layout, HostileTest,
    ::testing::Values(
        // The directory is never there: nothing is extracted.
        HostileCase{"DirectoryOffsetFarPastTheEnd",
                    Zip(WithDirectoryAt(0xFFFFFFF0u)),
                    {},
                    "\r\n" + DamagedArchive(51),
                    51},
        HostileCase{"DirectoryOffsetAtTheEnd",
                    DirectoryAtTheEnd,
                    {"-t"},
                    "\r\n" + DamagedArchive(51),
                    51},
        HostileCase{"DirectoryOffsetUnreadWithoutEntries",
                    [](uint32_t base) {
                      ZipArchive zip = WithDirectoryAt(0xFFFFFFFFu);
                      zip.total_entries = 0;
                      return zip.Build(base);
                    },
                    {"-d"},
                    "\r\n",
                    0},
        // The entries before the bad offset are done; the run ends there.
        HostileCase{"LocalOffsetPastTheEndTesting",
                    Zip(TwoAt(0xFFFFFFF0u)),
                    {"-t"},
                    "\r\n" + kOneTested + DamagedArchive(51),
                    51},
        HostileCase{"LocalOffsetPastTheEndExtracting",
                    Zip(TwoAt(0xFFFFFFFFu)),
                    {"-d"},
                    "\r\n" + kOneExtracted + DamagedArchive(51),
                    51,
                    {kOneFile}},
        // The scan from inside the stub finds ONE's header, which ONE has
        // read already: TWO would read it again.
        HostileCase{"LocalOffsetIntoTheStub",
                    Zip(TwoAt(64)),
                    {},
                    "\r\n" + kOneExtracted + Overlapping("TWO.TXT"),
                    1,
                    {kOneFile}},
        HostileCase{"LocalOffsetIntoAnotherEntrysData",
                    TwoInsideOnesData,
                    {},
                    "\r\n" + kOneExtracted + Overlapping("TWO.TXT"),
                    1,
                    {{"work/ONE.TXT"}}},
        HostileCase{"TwoCentralHeadersOneLocalHeader",
                    Zip(TwoNamesForOneHeader()),
                    {},
                    "\r\n" + kOneExtracted + Overlapping("ALIAS.TXT"),
                    1,
                    {kOneFile}},
        HostileCase{"DataRunningIntoTheDirectory",
                    Zip(TwoRunsIntoTheDirectory()),
                    {"-t"},
                    "\r\n" + kOneTested + "Testing: TWO.TXT  " +
                        std::string(5, ' ') + kCrcFails + "\r\n" + HasErrors(),
                    1},
        HostileCase{"DataRunningIntoTheDirectoryExtracted",
                    Zip(TwoRunsIntoTheDirectory()),
                    {},
                    "\r\n" + kOneExtracted + Extracting("TWO.TXT") + kCrcFails +
                        "\r\n" + HasErrors(),
                    1,
                    {kOneFile, {"work/TWO.TXT"}}},
        // Counts.
        HostileCase{"CountOf65535WithTwoHeaders",
                    [](uint32_t base) {
                      ZipArchive zip = OneAndTwo();
                      zip.total_entries = 65535;
                      return zip.Build(base);
                    },
                    {},
                    "\r\n" + DamagedArchive(51),
                    51},
        HostileCase{"All65535EntriesLoaded",
                    Zip(ManyEntries()),
                    {"-t", "LAST.TXT", "FIRST.TXT"},
                    "\r\n" + TestingLine("FIRST.TXT") + TestingLine("LAST.TXT"),
                    0},
        HostileCase{"All65535EntriesLoadedExtracting",
                    Zip(ManyEntries()),
                    {"-d", "last.txt"},
                    "\r\n" + Extracting("LAST.TXT") + "\r\n",
                    0,
                    {{"work/LAST.TXT", "the last"}}},
        // Headers and comments of the greatest sizes.
        HostileCase{"LargestCentralHeaderTesting",
                    Zip(LargestHeader(kLongName)),
                    {"-t"},
                    "\r\nTesting: " + kLongName + "  OK\r\n" + kOneTested,
                    0},
        HostileCase{"LargestCentralHeaderExtracting",
                    Zip(LargestHeader(kLongName)),
                    {},
                    "\r\n" + CannotOpen(kLongName) + kOneExtracted,
                    1,
                    {kOneFile}},
        HostileCase{
            "LargestCentralHeaderInAFolder",
            Zip(LargestHeader("DIR/" + kLongName.substr(4))),
            {"-d"},
            "\r\n" + CannotOpen("DIR/" + kLongName.substr(4)) + kOneExtracted,
            1,
            {{"work/DIR/"}, kOneFile}},
        HostileCase{"CommentOf65535Bytes",
                    Zip(CommentOf(LongComment())),
                    {"-t"},
                    " - " + LongComment() + "\r\n" + kOneTested,
                    0},
        // The comment is shown as far as the file holds it.
        HostileCase{"CommentLengthPastTheEnd",
                    Zip(CommentOf("short", 60000)),
                    {},
                    " - short\r\n" + kOneExtracted,
                    0,
                    {kOneFile}},
        HostileCase{"CentralCommentLengthPastTheEnd",
                    CentralCommentPastTheEnd,
                    {},
                    "\r\n" + DamagedArchive(51),
                    51},
        // Local headers that the end of the file cuts short, or whose
        // lengths skip past it: no data, so the CRC check reports them.
        HostileCase{"LocalHeaderCutShort",
                    LocalHeaderCutShort,
                    {},
                    std::string(" - PK\x03\x04", 7) + "cut\r\n" +
                        Inconsistent("CUT.TXT") + Extracting("CUT.TXT") +
                        kCrcFails + "\r\n" + HasErrors(),
                    1,
                    {{"work/CUT.TXT", ""}}},
        // By its local header, ONE's data lies past the end of the file,
        // and so over TWO's header.
        HostileCase{"LocalLengthsPastTheEnd",
                    LocalLengthsPastTheEnd,
                    {},
                    "\r\n" + Extracting("ONE.TXT") + kCrcFails + "\r\n" +
                        Overlapping("TWO.TXT") + HasErrors(),
                    1,
                    {{"work/ONE.TXT", ""}}},
        // Sizes. The stored copy takes what the file holds; the stated
        // uncompressed size plays no part in it.
        HostileCase{"CompressedSizeLargerThanTheFile",
                    Zip(TwoWithSizes(0xFFFFFFFFu, std::nullopt)),
                    {"-t"},
                    "\r\n" + kOneTested + "Testing: TWO.TXT  " +
                        std::string(5, ' ') + kCrcFails + "\r\n" + HasErrors(),
                    1},
        HostileCase{"UncompressedSizeZero",
                    Zip(TwoWithSizes(std::nullopt, 0)),
                    {},
                    "\r\n" + kOneExtracted + kTwoExtracted,
                    0,
                    {kOneFile, kTwoFile}},
        // Dates and times that name no real moment are stamped as the system
        // makes of them.
        HostileCase{"DatesAndTimesOutOfRange",
                    [](uint32_t base) {
                      ZipArchive zip = OneAndTwo();
                      zip.entries[0].mod_date = zip.entries[0].mod_time =
                          0xFFFF;
                      zip.entries[1].mod_date = zip.entries[1].mod_time = 0;
                      return zip.Build(base);
                    },
                    {},
                    "\r\n" + kOneExtracted + kTwoExtracted,
                    0,
                    {kOneFile, kTwoFile}},
        HostileCase{"UncompressedSizeLargest",
                    Zip(TwoWithSizes(std::nullopt, 0xFFFFFFFFu)),
                    {},
                    "\r\n" + kOneExtracted + kTwoExtracted,
                    0,
                    {kOneFile, kTwoFile}}),
    [](const auto& info) { return std::string(info.param.name); });

// The cases that point into the stub count on it holding no local header
// signature of its own: the scan then finds the archive's first header.
TEST(StubBytesTest, HoldNoLocalHeaderSignature) {
  EXPECT_EQ(StubBytes().find(std::string("PK\x03\x04", 4)), std::string::npos);
}

}  // namespace
}  // namespace e2e

// What the driver refuses before it opens anything (methods, versions,
// encryption, in that order of tests) and how it finds the data behind a local
// header that does not agree with the central directory.
#include <string>
#include <vector>

#include "e2e/extract/extract_test_util.h"

namespace e2e {
namespace {

ZipEntry Refused(const std::string& name, uint16_t method,
                 uint16_t version_needed, uint16_t flags = 0) {
  ZipEntry entry = Stored(name, "never written\r\n");
  entry.method = method;
  entry.version_needed = version_needed;
  entry.flags = flags;
  return entry;
}

std::string CannotHandle(const std::string& name) {
  return WarningText(11, "I don't know how to handle: ") + name + "\r\n";
}

// The refusals come before the output is made ready, in every mode.
const std::vector<ZipEntry> kRefusals = {
    Refused("M2.TXT", 2, 10),
    Refused("M3.TXT", 3, 10),
    Refused("M5.TXT", 5, 10),
    Refused("M7.TXT", 7, 10),
    Refused("V20.TXT", 0, 20),
    Refused("V12.TXT", 0, 12),
    // The whole word is the version: a host byte above it refuses too.
    Refused("VHI.TXT", 0, 0x010A),
    // The method is looked at before the encryption bit.
    Refused("E8.TXT", 8, 20, 0x0001),
    Refused("E0.TXT", 0, 10, 0x0001),
    Refused("V11.TXT", 0, 11),
};
const std::string kRefusalLines =
    CannotHandle("M2.TXT") + CannotHandle("M3.TXT") + CannotHandle("M5.TXT") +
    CannotHandle("M7.TXT") + CannotHandle("V20.TXT") + CannotHandle("V12.TXT") +
    CannotHandle("VHI.TXT") + CannotHandle("E8.TXT") +
    WarningText(12, "Skipping encrypted file: ") + "E0.TXT\r\n";

ZipEntry StrayBeforeLocal() {
  ZipEntry entry = Stored("STRAY.TXT", "found anyway\r\n");
  entry.stray_before_local = "bytes a careless writer left";
  entry.local_header_offset_shift =
      -static_cast<int64_t>(entry.stray_before_local.size());
  return entry;
}

ZipEntry ZeroLocalCrc() {
  ZipEntry entry = Stored("LOCALCRC.TXT", "the central CRC decides\r\n");
  entry.local_crc32 = 0;
  return entry;
}

// The local name and extra field are skipped by their own lengths.
ZipEntry LongerLocalFields() {
  ZipEntry entry = Stored("LONGER.TXT", "behind long local fields\r\n");
  entry.local_name = "A-MUCH-LONGER-NAME-IN-THE-LOCAL-HEADER.TXT";
  entry.local_extra = std::string(37, 'x');
  return entry;
}
ZipEntry ShorterLocalFields() {
  ZipEntry entry = Stored("SHORTER.TXT", "behind short local fields\r\n");
  entry.extra = "central extra field";
  entry.local_name = "S";
  entry.local_extra = "";
  return entry;
}

// Only the compressed size says how much is copied; the CRC-32 decides.
ZipEntry LargerStatedSize() {
  ZipEntry entry = Stored("SIZES.TXT", "five!");
  entry.uncompressed_size = 100;
  return entry;
}

// The last entry, pointing just past its own local header and data: the
// scan runs through the central directory into the end of the file.
ZipEntry OffsetPastTheLocalHeaders() {
  ZipEntry entry = Stored("LOST.TXT", "unreachable");
  entry.local_header_offset_shift = 30 + 8 + 11;
  return entry;
}

INSTANTIATE_TEST_SUITE_P(
    Headers, ExtractionCaseTest,
    ::testing::Values(
        ExtractionCase{"RefusedEntriesAreSkippedAndTheNextIsHandled",
                       kRefusals,
                       {},
                       "\r\n" + kRefusalLines + " Extracting: V11.TXT  \r\n",
                       1,
                       {{"V11.TXT", "never written\r\n"}}},
        ExtractionCase{"RefusalsAreTheSameWhenTesting",
                       kRefusals,
                       {"-t"},
                       "\r\n" + kRefusalLines + "Testing: V11.TXT  " +
                           std::string(5, ' ') + "OK\r\n",
                       1},
        ExtractionCase{"StrayBytesBeforeTheLocalHeaderArePassedOver",
                       {StrayBeforeLocal()},
                       {},
                       "\r\n Extracting: STRAY.TXT  \r\n",
                       0,
                       {{"STRAY.TXT", "found anyway\r\n"}}},
        ExtractionCase{
            "DifferentLocalCrcWarnsAndStillExtracts",
            {ZeroLocalCrc()},
            {},
            "\r\n" + WarningText(13, "inconsistent local header for file: ") +
                "LOCALCRC.TXT\r\n"
                " Extracting: LOCALCRC.TXT  \r\n",
            1,
            {{"LOCALCRC.TXT", "the central CRC decides\r\n"}}},
        ExtractionCase{"LocalNameAndExtraLengthsAreTheLocalOnes",
                       {LongerLocalFields(), ShorterLocalFields()},
                       {},
                       "\r\n"
                       " Extracting: LONGER.TXT  \r\n"
                       " Extracting: SHORTER.TXT  \r\n",
                       0,
                       {{"LONGER.TXT", "behind long local fields\r\n"},
                        {"SHORTER.TXT", "behind short local fields\r\n"}}},
        ExtractionCase{"StoredSizesAreNotCompared",
                       {LargerStatedSize()},
                       {},
                       "\r\n Extracting: SIZES.TXT  \r\n",
                       0,
                       {{"SIZES.TXT", "five!"}}},
        ExtractionCase{"NoLocalHeaderBeforeTheEndIsFatal",
                       {Stored("FIRST.TXT", "x"), OffsetPastTheLocalHeaders()},
                       {},
                       "\r\n Extracting: FIRST.TXT  \r\n" +
                           Fatal(51, "@ARCHIVE@ - error in ZIP"),
                       51,
                       {{"FIRST.TXT", "x"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A signature in the archive comment, a few bytes before the end of the file:
// the header found there is cut short. It counts as inconsistent and its data
// are simply missing, so the CRC check reports the damage.
using LocalHeaderTest = SelfExtractorTest;

TEST_F(LocalHeaderTest, CutShortByTheEndOfTheFile) {
  const std::string tail = std::string("PK\x03\x04", 4) + "cut";
  ZipArchive archive;
  archive.entries = {Stored("CUT.TXT", "lost data")};
  archive.comment = tail;
  std::string built = archive.Build(0);
  archive.entries[0].local_header_offset_shift =
      static_cast<int64_t>(built.rfind(tail));
  RunResult run = RunArchive(archive, {"-t"});
  EXPECT_TRUE(
      Ended(run, 1,
            Searching(path_) + " - " + tail + "\r\n" +
                WarningText(13, "inconsistent local header for file: ") +
                "CUT.TXT\r\nTesting: CUT.TXT  " + std::string(5, ' ') +
                kCrcWarning + "\r\n" + HasErrors(path_)));
}

// A compressed size beyond the end of the file: the copy takes what there is
// (the rest of the file) and stops quietly; the CRC check reports it.
TEST_F(LocalHeaderTest, DataCutShortByTheEndStopsQuietly) {
  ZipArchive archive;
  ZipEntry entry = Stored("SHORT.TXT", "the data");
  entry.compressed_size = 5000000;
  archive.entries = {entry};
  RunResult run = RunArchive(archive, {});
  EXPECT_TRUE(Ended(run, 1,
                    Searching(path_) + "\r\n Extracting: SHORT.TXT  " +
                        kCrcWarning + "\r\n" + HasErrors(path_)));
  std::string whole = ReadFile(path_);
  size_t data_start = StubSize() + 30 + entry.name.size();
  EXPECT_EQ(ReadFile(dir_.Join("SHORT.TXT")), whole.substr(data_start));
}

}  // namespace
}  // namespace e2e

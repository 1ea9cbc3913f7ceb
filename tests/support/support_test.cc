// The harness itself: other tests trust its archives and its faults, so a
// writer that put a field one byte off, or a fault that never fired, would
// make them pass for the wrong reason.
#include <gtest/gtest.h>

#include <string>

#include "support/fault_platform.h"
#include "support/temp_dir.h"
#include "support/zip_writer.h"

namespace test_support {
namespace {

// Reads the low byte first. The casts to unsigned char keep a byte of 0x80 or more from being
// sign-extended into the high bits. The caller must keep `at + 1` inside the string.
uint16_t U16(const std::string& bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(bytes[at]) |
                               static_cast<unsigned char>(bytes[at + 1]) << 8);
}
uint32_t U32(const std::string& bytes, size_t at) {
  return U16(bytes, at) | static_cast<uint32_t>(U16(bytes, at + 2)) << 16;
}

TEST(ZipWriterTest, CrcMatchesTheKnownCheckValues) {
  EXPECT_EQ(Crc32(""), 0u);
  EXPECT_EQ(Crc32("abc"), 0x352441C2u);
  EXPECT_EQ(Crc32("123456789"), 0xCBF43926u);
}

// Every stored position is the absolute one: the archive's own offset plus
// the base, with stray bytes and shifts where they were asked for.
TEST(ZipWriterTest, LaysOutHeadersAndShiftsEveryPositionByTheBase) {
  ZipArchive archive;
  archive.entries = {Stored("A.TXT", "abc"), Stored("B", "")};
  // The stray bytes move all that follows them, and the changed CRC belongs to the local header
  // alone. The offsets below are added up by hand, not read from the archive, so a misplaced field
  // can't hide itself.
  archive.entries[1].stray_before_local = "xy";
  archive.entries[1].local_crc32 = 0x12345678;
  archive.entries[1].stray_before_central = "zz";
  archive.comment = "hi";
  archive.trailing = "tail";
  const uint32_t base = 1000;
  const std::string zip = archive.Build(base);

  // Local headers: 30 + name + data each.
  ASSERT_EQ(zip.compare(0, 4, "PK\x03\x04"), 0);
  EXPECT_EQ(U32(zip, 14), 0x352441C2u);
  EXPECT_EQ(U32(zip, 18), 3u);
  EXPECT_EQ(U32(zip, 22), 3u);
  EXPECT_EQ(U16(zip, 26), 5u);
  // First header, its name, its data and the two stray bytes: the second local header starts at
  // 40.
  const size_t second_local = 30 + 5 + 3 + 2;
  ASSERT_EQ(zip.compare(second_local, 4, "PK\x03\x04"), 0);
  EXPECT_EQ(U32(zip, second_local + 14), 0x12345678u);

  // The second entry has a one-byte name and no data, so the directory starts at 40 + 31 = 71.
  const size_t directory = second_local + 30 + 1;
  ASSERT_EQ(zip.compare(directory, 4, "PK\x01\x02"), 0);
  EXPECT_EQ(U16(zip, directory + 4), 0x000Bu);
  EXPECT_EQ(U16(zip, directory + 6), 10u);
  EXPECT_EQ(U32(zip, directory + 16), 0x352441C2u);
  EXPECT_EQ(U32(zip, directory + 38), 0x20u);
  EXPECT_EQ(U32(zip, directory + 42), base + 0);
  // The two bytes "zz" lie between the central headers, which puts the second at 71 + 53 = 124.
  const size_t second_central = directory + 46 + 5 + 2;
  ASSERT_EQ(zip.compare(second_central, 4, "PK\x01\x02"), 0);
  // The local header of this entry holds 0x12345678, while the central one keeps the computed
  // value.
  EXPECT_EQ(U32(zip, second_central + 16), 0u) << "central CRC of no bytes";
  EXPECT_EQ(U32(zip, second_central + 42), base + second_local);

  const size_t end = second_central + 46 + 1;
  ASSERT_EQ(zip.compare(end, 4, "PK\x05\x06"), 0);
  EXPECT_EQ(U16(zip, end + 8), 2u);
  EXPECT_EQ(U16(zip, end + 10), 2u);
  // The directory's size counts the stray bytes inside it: 171 - 71 = 100.
  EXPECT_EQ(U32(zip, end + 12), end - directory);
  EXPECT_EQ(U32(zip, end + 16), base + directory);
  // The length covers "hi" only; the trailing bytes follow the comment without being counted.
  EXPECT_EQ(U16(zip, end + 20), 2u);
  EXPECT_EQ(zip.substr(end + 22), "hitail");
}

TEST(ZipWriterTest, OverridesAndShiftsReplaceTheComputedValues) {
  ZipArchive archive;
  archive.entries = {Stored("A", "abc")};
  // Values that disagree with the data "abc" must reach the headers unchanged, while the data
  // keeps its three bytes in the layout.
  archive.entries[0].crc32 = 7;
  archive.entries[0].uncompressed_size = 99;
  archive.entries[0].local_header_offset_shift = -3;
  archive.stray_before_central_directory = "....";
  archive.central_directory_offset_shift = -4;
  archive.total_entries = 5;
  archive.comment_length = 300;
  const std::string zip = archive.Build(100);
  // The four stray bytes count towards the directory's real position, 38.
  const size_t directory = 30 + 1 + 3 + 4;
  EXPECT_EQ(U32(zip, 14), 7u);
  EXPECT_EQ(U32(zip, 22), 99u);
  // Base 100 plus position 0, shifted by -3.
  EXPECT_EQ(U32(zip, directory + 42), 97u);
  const size_t end = directory + 46 + 1;
  EXPECT_EQ(U16(zip, end + 10), 5u);
  // The shift changes only the recorded position, 100 + 38 - 4 = 134; the directory itself stays
  // at 38.
  EXPECT_EQ(U32(zip, end + 16), 100u + directory - 4);
  EXPECT_EQ(U16(zip, end + 20), 300u);

  // An offset given outright is written as it stands: neither the base nor the shifts still set
  // above are added to it.
  archive.entries[0].local_header_offset = 0xFFFFFFF0u;
  archive.central_directory_offset = 1;
  const std::string raw = archive.Build(100);
  EXPECT_EQ(U32(raw, directory + 42), 0xFFFFFFF0u);
  EXPECT_EQ(U32(raw, end + 16), 1u);
}

TEST(FaultPlatformTest, FailsExactlyTheChosenCalls) {
  // Taken before the fault platform exists, to compare with what its destructor leaves in place.
  platform::Platform* real = &platform::Os();
  {
    FaultPlatform faults;
    EXPECT_EQ(&platform::Os(), &faults);
    // Calls are numbered from 1. The second is refused for its number, the third for its size of
    // 1001, and the fourth for its kind, though it asks for only 8 bytes.
    faults.RefuseAllocationNumber(2);
    faults.RefuseAllocationsAbove(1000);
    void* first = platform::Os().Allocate(10, platform::MemoryKind::kSmallHeap);
    void* second =
        platform::Os().Allocate(10, platform::MemoryKind::kSmallHeap);
    void* large =
        platform::Os().Allocate(1001, platform::MemoryKind::kSystemBlock);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(large, nullptr);
    faults.RefuseAllocationsOf(platform::MemoryKind::kSystemBlock);
    EXPECT_EQ(platform::Os().Allocate(8, platform::MemoryKind::kSystemBlock),
              nullptr);
    void* small = platform::Os().Allocate(8, platform::MemoryKind::kSmallHeap);
    EXPECT_NE(small, nullptr);
    // Refused calls count too: two succeeded and three failed.
    EXPECT_EQ(faults.allocation_count(), 5);
    platform::Os().Release(first);
    platform::Os().Release(small);

    faults.CaptureWritesTo(500);
    // The second write takes one byte of "def", so the caller sees a short write and not an error.
    faults.ShortenWriteNumber(2, 1);
    faults.ShortenWritesTo(501, 0);
    faults.CaptureWritesTo(501);
    EXPECT_EQ(platform::Os().Write(500, "abc", 3), 3u);
    EXPECT_EQ(platform::Os().Write(500, "def", 3), 1u);
    EXPECT_EQ(platform::Os().Write(501, "ghi", 3), 0u);
    EXPECT_EQ(platform::Os().Write(500, "", 0), 0u);
    // The empty write is not counted, which leaves three.
    EXPECT_EQ(faults.write_count(), 3);
    // Only bytes that were accepted are captured: "abc", then the "d" of the short write, and
    // nothing from handle 501.
    EXPECT_EQ(faults.Captured(), "abcd");

    TempDir dir;
    // The file is there before the fault is set, so its absence can't be the cause of the failed
    // open.
    std::string path = dir.WriteFile("present", "x");
    faults.FailOpenOf(path);
    EXPECT_EQ(platform::Os().OpenExisting(path.c_str()), platform::kNoHandle);
    EXPECT_EQ(platform::Os().CreateOutput(path.c_str(), path.size(),
                                          platform::NameEncoding::kCodePage, 0,
                                          platform::kNoUnixPermissions),
              platform::kNoHandle);
    faults.FailDeviceOpens();
    EXPECT_EQ(platform::Os().OpenDevice("NUL"), platform::kNoHandle);

    faults.ScriptKeys({'a', platform::kKeyWithoutCharacter});
    EXPECT_EQ(platform::Os().ReadKey(), 'a');
    EXPECT_EQ(platform::Os().ReadKey(), platform::kKeyWithoutCharacter);
    // Once the scripted keys are used up, a read reports no keyboard instead of waiting for one.
    EXPECT_EQ(platform::Os().ReadKey(), platform::kNoKeyboard);
    faults.NoKeyboard();
    EXPECT_EQ(platform::Os().ReadKey(), platform::kNoKeyboard);
  }
  EXPECT_EQ(&platform::Os(), real);
}

}  // namespace
}  // namespace test_support

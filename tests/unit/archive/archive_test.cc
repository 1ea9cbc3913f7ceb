// The archive reader's contracts on real files: the backward end-record
// search, the signature scan and its read pattern, the central directory's
// record packing.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "archive/central_directory.h"
#include "archive/end_record.h"
#include "platform/system_platform.h"

namespace archive {
namespace {

// Counts reads and records the sizes of system blocks asked for.
class CountingPlatform : public platform::SystemPlatform {
 public:
  uint32_t Read(platform::Handle handle, void* buffer,
                uint32_t count) override {
    ++reads;
    return SystemPlatform::Read(handle, buffer, count);
  }
  void* Allocate(size_t size, platform::MemoryKind kind) override {
    if (kind == platform::MemoryKind::kSystemBlock) block_sizes.push_back(size);
    return SystemPlatform::Allocate(size, kind);
  }
  int reads = 0;
  std::vector<size_t> block_sizes;
};

class ArchiveFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = platform::internal::SetPlatform(&counting_);
  }
  void TearDown() override {
    CloseArchive();
    platform::internal::SetPlatform(previous_);
    if (!path_.empty()) unlink(path_.c_str());
  }

  // Writes `bytes` to a temporary file and opens it as the archive.
  uint32_t Open(const std::string& bytes) {
    char name[] = "/tmp/vordex-archive-XXXXXX";
    int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()),
              static_cast<ssize_t>(bytes.size()));
    close(fd);
    path_ = name;
    UseArchiveHandle(platform::Os().OpenExisting(name));
    uint32_t size = Seek(0, platform::SeekOrigin::kEnd);
    counting_.reads = 0;
    return size;
  }

  CountingPlatform counting_;
  platform::Platform* previous_ = nullptr;
  std::string path_;
};

std::string EndRecordBytes(uint16_t total_entries = 0,
                           uint32_t central_offset = 0) {
  std::string record("PK\x05\x06", 4);
  record += std::string(6, '\0');
  record += static_cast<char>(total_entries & 0xFF);
  record += static_cast<char>(total_entries >> 8);
  record += std::string(4, '\0');
  for (int i = 0; i < 4; ++i)
    record += static_cast<char>(central_offset >> (8 * i));
  record += std::string(2, '\0');
  return record;
}

struct SearchCase {
  const char* name;
  std::string file;
  int64_t expected;
};

TEST_F(ArchiveFileTest, EndRecordSearchFindsTheLastWholeRecord) {
  std::string filler(5000, 'x');
  std::string record = EndRecordBytes();
  const SearchCase cases[] = {
      {"only a record", record, 0},
      {"record at the very end", filler + record, 5000},
      {"the later of two", filler + record + std::string(100, 'y') + record,
       5000 + 22 + 100},
      // Starts 1,030 bytes before the end: before the first window of 1,024,
      // found whole in the second.
      {"before the first window", filler + record + std::string(1008, 'z'),
       5000},
      // A signature with fewer than 18 bytes after it is not a record.
      {"signature too near the end",
       filler + record + std::string("PK\x05\x06", 4) + std::string(17, 'q'),
       5000},
      {"none at all", filler, -1},
      {"short file, no record", std::string(30, 'a'), -1},
  };
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t size = Open(c.file);
    uint8_t found[zip::kEndRecordSize];
    EXPECT_EQ(internal::SearchEndRecord(size, found), c.expected);
    CloseArchive();
    unlink(path_.c_str());
  }
}

TEST_F(ArchiveFileTest, EndRecordSearchCoversEveryPositionOnce) {
  // A record at each offset of a file spanning several windows is found.
  for (size_t at :
       {0u, 1u, 21u, 22u, 1001u, 1002u, 1003u, 2003u, 2004u, 2047u}) {
    SCOPED_TRACE(at);
    std::string file =
        std::string(at, 'x') + EndRecordBytes() + std::string(2050 - at, 'y');
    uint8_t found[zip::kEndRecordSize];
    EXPECT_EQ(internal::SearchEndRecord(Open(file), found),
              static_cast<int64_t>(at));
    CloseArchive();
    unlink(path_.c_str());
  }
}

TEST_F(ArchiveFileTest, FileShorterThanARecordIsFatal) {
  uint32_t size = Open(std::string(21, 'a'));
  uint8_t found[zip::kEndRecordSize];
  EXPECT_EXIT(internal::SearchEndRecord(size, found),
              ::testing::ExitedWithCode(2), "");
}

TEST_F(ArchiveFileTest, SignatureScanPassesStrayBytesWithoutRetry) {
  struct ScanCase {
    const char* name;
    std::string bytes;
    uint32_t past_signature;
  };
  const ScanCase cases[] = {
      {"at once", std::string("PK\x01\x02rest", 8), 4},
      {"after two stray bytes", std::string("abPK\x01\x02", 6), 6},
      // The second 'P' breaks the partial match and is not tried again, so
      // the scan runs on to the next signature.
      {"no retry", std::string("PPK\x01\x02PK\x01\x02", 9), 9},
  };
  for (const ScanCase& c : cases) {
    SCOPED_TRACE(c.name);
    Open(c.bytes);
    Seek(0, platform::SeekOrigin::kStart);
    ScanForSignature(zip::SignatureKind::kCentralHeader);
    EXPECT_EQ(ArchivePosition, c.past_signature);
    CloseArchive();
    unlink(path_.c_str());
  }
}

TEST_F(ArchiveFileTest, SmallReadsAndSeeksShareOneSystemRead) {
  std::string file;
  for (int i = 0; i < 1000; ++i) file += static_cast<char>(i);
  Open(file);
  Seek(0, platform::SeekOrigin::kStart);
  uint8_t byte = 0;
  for (int i = 0; i < 100; ++i) ASSERT_EQ(Read(&byte, 1), 1u);
  EXPECT_EQ(byte, 99);
  EXPECT_EQ(Seek(-50, platform::SeekOrigin::kCurrent), 50u);
  ASSERT_EQ(Read(&byte, 1), 1u);
  EXPECT_EQ(byte, 50);
  EXPECT_EQ(Seek(998, platform::SeekOrigin::kStart), 998u);
  uint8_t tail[4] = {};
  EXPECT_EQ(Read(tail, 4), 2u);  // a short read only at the end of the file
  EXPECT_EQ(tail[1], static_cast<uint8_t>(999));
  EXPECT_EQ(Read(tail, 4), 0u);
  // One read for the whole file, one for each time the end is met.
  EXPECT_EQ(counting_.reads, 3);
}

TEST_F(ArchiveFileTest, SignatureScanEndsTheRunAtTheEndOfTheFile) {
  Open(std::string("PK\x01", 3));
  Seek(0, platform::SeekOrigin::kStart);
  EXPECT_EXIT(ScanForSignature(zip::SignatureKind::kCentralHeader),
              ::testing::ExitedWithCode(51), "");
}

TEST(FindPatternTest, MatchesOnlyWholeOccurrences) {
  const uint8_t block[] = {1, 2, 3, 4, 5};
  const uint8_t inside[] = {3, 4};
  const uint8_t straddling[] = {5, 6};
  EXPECT_EQ(FindPattern(block, 5, inside, 2), block + 4);
  EXPECT_EQ(FindPattern(block, 5, straddling, 2), nullptr);
  EXPECT_EQ(FindPattern(block, 5, inside, 0), block);
  EXPECT_EQ(FindPattern(block, 0, inside, 2), nullptr);
}

TEST_F(ArchiveFileTest, ArenaPacksRecordsAndGivesLargeOnesTheirOwnBlock) {
  EntryArena arena;
  uint8_t* first = static_cast<uint8_t*>(arena.Take(45));
  uint8_t* second = static_cast<uint8_t*>(arena.Take(10));
  EXPECT_EQ(second - first, 46);  // an odd record takes an even size
  arena.Take(3001);
  ASSERT_EQ(counting_.block_sizes.size(), 2u);
  EXPECT_EQ(counting_.block_sizes[0], EntryArena::kMinimumBlock);
  EXPECT_EQ(counting_.block_sizes[1], 3002u);
}

TEST_F(ArchiveFileTest, CentralDirectoryLoadsExactlyTotalEntries) {
  auto header = [](const std::string& name) {
    std::string h("PK\x01\x02", 4);
    std::string fixed(42, '\0');
    fixed[24] = static_cast<char>(name.size());
    return h + fixed + name;
  };
  // Stray bytes before the second header are passed over; the third header
  // is beyond totalEntries and is never read.
  std::string file = header("ONE") + "junk" + header("TWO") + header("THREE");
  size_t directory_size = file.size();
  file += EndRecordBytes(2, 0);
  Open(file);
  uint8_t record[zip::kEndRecordSize];
  ASSERT_EQ(
      internal::SearchEndRecord(static_cast<uint32_t>(file.size()), record),
      static_cast<int64_t>(directory_size));
  EndRecord end = {record, 0};
  LoadCentralDirectory(end);
  ASSERT_EQ(EntryCount, 2);
  EXPECT_EQ(std::string(EntryTable[0]->name(), EntryTable[0]->nameLength),
            "ONE");
  EXPECT_EQ(std::string(EntryTable[1]->name(), EntryTable[1]->nameLength),
            "TWO");
}

}  // namespace
}  // namespace archive

// What an extracted file carries besides its bytes: permission bits from the
// attribute word (read-only or not, the host byte, the umask) and the entry's
// date and time as local time.
#include <sys/stat.h>
#include <time.h>

#include <string>
#include <vector>

#include "e2e/extract/extract_test_util.h"

namespace e2e {
namespace {

using AttributeTest = SelfExtractorTest;

ZipEntry WithAttributes(const std::string& name, uint16_t made_by,
                        uint32_t attributes) {
  ZipEntry entry = Stored(name, name);
  entry.version_made_by = made_by;
  entry.external_attributes = attributes;
  return entry;
}

TEST_F(AttributeTest, ReadOnlyOnlyFromHostZeroAndUnderTheUmask) {
  if (WindowsStubUnderTest()) GTEST_SKIP() << kPosixOnly;
  ZipArchive archive;
  archive.entries = {
      WithAttributes("RW", 0x000B, 0x20),
      WithAttributes("RO", 0x000B, 0x21),
      WithAttributes("ROHS", 0x000B, 0x27),    // hidden and system mean nothing
      WithAttributes("DIRBIT", 0x000B, 0x30),  // a file all the same
      WithAttributes("LABELRO", 0x000B, 0x09),
      // Unix takes the permissions of its mode (here r--r--r--), any other
      // host the archive attribute alone, whatever its word.
      WithAttributes("UNIX", 0x0314, 0x81240000),
      WithAttributes("OTHER", 0x0B14, 0x0021),
      WithAttributes("HIGH", 0xFF00, 0x0001),
  };
  const bool read_only[] = {false, true, true, false, true, true, false, false};
  struct {
    mode_t umask;
    mode_t writable;
    mode_t read_only;
  } cases[] = {
      {022, 0644, 0444}, {0, 0666, 0444}, {077, 0600, 0400}, {027, 0640, 0440}};
  for (const auto& c : cases) {
    TempDir work;
    RunOptions options = NoKeyboard();
    options.umask = c.umask;
    options.working_dir = work.path();
    path_ = WriteSelfExtractor(dir_, archive);
    RunResult run = RunFile(path_, {}, options);
    std::string expected = Searching(path_) + "\r\n";
    for (const ZipEntry& entry : archive.entries) {
      expected += " Extracting: " + entry.name + "  \r\n";
    }
    EXPECT_TRUE(Ended(run, 0, expected)) << "umask 0" << std::oct << c.umask;
    for (size_t i = 0; i < archive.entries.size(); ++i) {
      const std::string& name = archive.entries[i].name;
      EXPECT_TRUE(HasFile(work.Join(name), name,
                          read_only[i] ? c.read_only : c.writable))
          << "umask 0" << std::oct << c.umask;
    }
  }
}

// Entries made on Unix keep the permission bits of their stored mode, execute
// bits included, under the umask; set-user-ID, set-group-ID and sticky bits
// are never given; an empty mode gets what every host but DOS gets: a
// writable file, whatever the attribute byte says.
TEST_F(AttributeTest, UnixModesGiveTheirPermissionBits) {
  if (WindowsStubUnderTest()) GTEST_SKIP() << kPosixOnly;
  struct {
    const char* name;
    uint32_t attributes;
    mode_t mode;  // before the umask
  } entries[] = {
      {"script.sh", 0x81ED0020, 0755}, {"plain.txt", 0x81A40020, 0644},
      {"private", 0x81C00000, 0700},   {"setuid", 0x89ED0000, 0755},  // 0104755
      {"sticky", 0x83F80000, 0770},                                   // 0101770
      {"setgid", 0x85F80000, 0770},                                   // 0102770
      {"no-mode", 0x00000021, 0666},
  };
  ZipArchive archive;
  for (const auto& e : entries) {
    archive.entries.push_back(WithAttributes(e.name, 0x031E, e.attributes));
  }
  for (mode_t umask : {022, 0, 077}) {
    TempDir work;
    RunOptions options = NoKeyboard();
    options.umask = umask;
    options.working_dir = work.path();
    path_ = WriteSelfExtractor(dir_, archive);
    RunResult run = RunFile(path_, {}, options);
    ASSERT_TRUE(run.exited && run.exit_code == 0) << run.Describe();
    for (const auto& e : entries) {
      EXPECT_TRUE(HasFile(work.Join(e.name), e.name, e.mode & ~umask))
          << "umask 0" << std::oct << umask;
    }
  }
}

// Dates as local time, summer time included, at both ends of the FAT range.
TEST_F(AttributeTest, StampIsTheEntryTimeAsLocalTime) {
  struct Stamp {
    const char* name;
    uint16_t date;
    uint16_t time;
    int utc_offset_seconds;  // of the zone below at that date
  } stamps[] = {
      {"WINTER", FatDate(2001, 2, 3), FatTime(12, 34, 56), 3600},
      {"SUMMER", FatDate(2001, 7, 1), FatTime(12, 0, 0), 7200},
      {"OLDEST", FatDate(1980, 1, 1), FatTime(0, 0, 0), 3600},
      {"NEWEST", FatDate(2107, 12, 31), FatTime(23, 59, 58), 3600},
      // Odd seconds cannot be stored: 59 is kept as 58.
      {"ODD", FatDate(2024, 2, 29), FatTime(23, 59, 59), 3600},
  };
  ZipArchive archive;
  for (const Stamp& stamp : stamps) {
    ZipEntry entry = Stored(stamp.name, "stamped");
    entry.mod_date = stamp.date;
    entry.mod_time = stamp.time;
    archive.entries.push_back(entry);
  }
  // A read-only entry is stamped as well: the stamp goes through the handle.
  archive.entries.back().external_attributes = 0x21;
  RunOptions options = NoKeyboard();
  options.env = {{"TZ", "CET-1CEST,M3.5.0,M10.5.0/3"}};
  time_t before = time(nullptr);
  RunResult run = RunArchive(archive, {}, options);
  ASSERT_TRUE(run.exited && run.exit_code == 0) << run.Describe();
  for (const Stamp& stamp : stamps) {
    std::string path = dir_.Join(stamp.name);
    EXPECT_EQ(ModificationTime(path),
              UtcSeconds(stamp.date, stamp.time) - stamp.utc_offset_seconds)
        << stamp.name;
    // Only the last-write time is set.
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_GE(info.st_atime, before - 1) << stamp.name;
  }
}

}  // namespace
}  // namespace e2e

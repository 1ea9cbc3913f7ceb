// Shared pieces of the extraction tests: the exact console texts that every
// mode prints around an entry, and checks of the files left on disk (content,
// permission bits, modification time).
#ifndef VORDEX_TESTS_E2E_EXTRACT_EXTRACT_TEST_UTIL_H_
#define VORDEX_TESTS_E2E_EXTRACT_EXTRACT_TEST_UTIL_H_

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/e2e_test_util.h"

namespace e2e {

inline const std::string kCrcWarning =
    "VORDEX: (W15) Warning! file fails CRC check";

// What the run prints after the last entry when any entry failed its check.
inline std::string HasErrors(const std::string& archive_path) {
  return "\r\n" + ShownPath(archive_path) + " has errors!\r\n\r\n";
}

// The same stored entry with a CRC-32 that its bytes do not have.
inline ZipEntry WithBadCrc(ZipEntry entry) {
  entry.crc32 = entry.Crc() ^ 0x00010000u;
  return entry;
}

inline ZipEntry WithFlags(ZipEntry entry, uint16_t flags) {
  entry.flags = flags;
  return entry;
}

// Seconds since the epoch of a FAT date and time read as UTC: what a file
// stamped in a run with TZ=UTC0 must carry.
inline time_t UtcSeconds(uint16_t fat_date, uint16_t fat_time) {
  struct tm when = {};
  when.tm_year = (fat_date >> 9) + 80;
  when.tm_mon = ((fat_date >> 5) & 0x0F) - 1;
  when.tm_mday = fat_date & 0x1F;
  when.tm_hour = fat_time >> 11;
  when.tm_min = (fat_time >> 5) & 0x3F;
  when.tm_sec = (fat_time & 0x1F) * 2;
  return timegm(&when);
}

// A regular file (not a link) with exactly these bytes and permission bits.
inline ::testing::AssertionResult HasFile(const std::string& path,
                                          const std::string& content,
                                          mode_t mode) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) {
    return ::testing::AssertionFailure() << path << " does not exist";
  }
  if (!S_ISREG(info.st_mode)) {
    return ::testing::AssertionFailure()
           << path << " is not a regular file (mode 0" << std::oct
           << info.st_mode << ")";
  }
  std::string got = ReadFile(path);
  if (got != content) {
    return ::testing::AssertionFailure() << path << " holds\n"
                                         << Printable(got) << "\ninstead of\n"
                                         << Printable(content);
  }
  if ((info.st_mode & 07777) != mode) {
    return ::testing::AssertionFailure()
           << path << " has mode 0" << std::oct << (info.st_mode & 07777)
           << " instead of 0" << mode;
  }
  return ::testing::AssertionSuccess();
}

inline time_t ModificationTime(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) return -1;
  return info.st_mtime;
}

// Sets a file's modification time (access time too) without following a link.
inline void SetModificationTime(const std::string& path, time_t when) {
  struct timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0)
      << path;
}

// One run of a table of cases: the archive, the command line, what the
// working folder holds before, and afterwards the exact console bytes, the
// exit code and every file and folder the working folder holds.
struct FileState {
  std::string path;  // relative to the working folder
  std::string content;
  mode_t mode = 0644;
  // Carries the entry's date and time (every entry here has the default
  // stamp of the ZIP writer); false for a file the run must leave alone.
  bool stamped = true;
};

struct ExtractionCase {
  const char* name;
  std::vector<ZipEntry> entries;
  std::vector<std::string> args;
  // Everything after "Searching EXE: " and the program's path; "@ARCHIVE@"
  // stands for that path.
  std::string shown;
  int exit_code;
  // Every regular file besides the program afterwards, and everything else
  // written as ListTree shows it.
  std::vector<FileState> files = {};
  std::vector<std::string> others = {};
  // Prepares the working folder (the scratch folder) before the run.
  std::function<void(const TempDir&)> setup = nullptr;
  // Typed at a pseudo-terminal; without any there is no keyboard at all.
  std::vector<KeyStep> keys = {};
  // Why vordex.exe behaves otherwise, for a case that holds on Linux alone.
  const char* linux_only = nullptr;
};
void PrintTo(const ExtractionCase& c, std::ostream* os);

inline ExtractionCase LinuxOnly(const char* reason, ExtractionCase c) {
  c.linux_only = reason;
  return c;
}

class ExtractionCaseTest
    : public SelfExtractorTest,
      public ::testing::WithParamInterface<ExtractionCase> {};

// A key typed once `text` has been shown and the program waits for a key.
inline KeyStep KeyAt(const std::string& text, const std::string& keys) {
  KeyStep step = TypeAfter(text, keys);
  step.wait_for_key_read = true;
  return step;
}

// The default stamp of the test ZIP writer, as seen with TZ=UTC0.
inline time_t DefaultStamp() {
  ZipEntry entry;
  return UtcSeconds(entry.mod_date, entry.mod_time);
}

// Replaces every "@ARCHIVE@" in `text` with the archive's path as the stub
// shows it.
inline std::string WithArchivePath(std::string text, std::string path) {
  path = ShownPath(path);
  const std::string marker = "@ARCHIVE@";
  for (size_t at = text.find(marker); at != std::string::npos;
       at = text.find(marker, at + path.size())) {
    text.replace(at, marker.size(), path);
  }
  return text;
}

}  // namespace e2e

#endif  // VORDEX_TESTS_E2E_EXTRACT_EXTRACT_TEST_UTIL_H_

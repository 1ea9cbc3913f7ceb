// What vordex.exe leaves on disk, as Windows reports it: the attribute word
// with its two attempts, the entry's date and time as local time at that
// date (and -n judged the same way), names converted from the OEM code page
// or, where the archive marks them so, from UTF-8, a file with other names in
// the way, and a disk that fills up.
#include <stdio.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e/windows/windows_test_util.h"

namespace e2e {
namespace {

using WindowsFileTest = SelfExtractorTest;

// Central European time, with its summer time, as POSIX writes it.
const std::pair<std::string, std::string> kCentralEurope = {
    "TZ", "CET-1CEST,M3.5.0,M10.5.0/3"};

ZipEntry WithAttributes(const std::string& name, uint16_t made_by,
                        uint32_t attributes) {
  ZipEntry entry = Stored(name, name);
  entry.version_made_by = made_by;
  entry.external_attributes = attributes;
  return entry;
}

std::string ExtractedLines(const ZipArchive& archive) {
  std::string lines = "\r\n";
  for (const ZipEntry& entry : archive.entries) {
    lines += " Extracting: " + entry.name + "  \r\n";
  }
  return lines;
}

std::string ExtractedLine(const std::string& path) {
  return " Extracting: " + path + "  \r\n";
}

std::string CannotOpen(const std::string& path) {
  return WarningText(10, "can't open: ") + path + "\r\n";
}

TEST_F(WindowsFileTest, AttributeWordAsGivenOrMaskedOnTheSecondAttempt) {
  struct Case {
    ZipEntry entry;
    const char* reported;
    bool needs_dos_attributes;  // hidden or system
  } cases[] = {
      {WithAttributes("RW", 0x000B, 0x20), "0020", false},
      {WithAttributes("RO", 0x000B, 0x21), "0021", false},
      {WithAttributes("HIDDEN", 0x000B, 0x22), "0022", true},
      {WithAttributes("SYSTEM", 0x000B, 0x24), "0024", true},
      {WithAttributes("ALL", 0x000B, 0x27), "0027", true},
      // The folder bit, a volume label bit or the upper byte fail the first
      // attempt; the second drops them.
      {WithAttributes("DIRBIT", 0x000B, 0x30), "0020", false},
      {WithAttributes("LABELRO", 0x000B, 0x29), "0021", false},
      {WithAttributes("HIGH", 0x000B, 0x0121), "0021", false},
      // Any other host: the archive attribute alone.
      {WithAttributes("UNIX", 0x0314, 0x81240001), "0020", false},
      {WithAttributes("OTHER", 0x0B14, 0x0027), "0020", false},
  };
  ZipArchive archive;
  for (const Case& c : cases) archive.entries.push_back(c.entry);
  RunResult run = RunArchive(archive, {});
  EXPECT_TRUE(Ended(run, 0, Searching(path_) + ExtractedLines(archive)));
  bool dos_attributes = KeepsDosAttributes();
  for (const Case& c : cases) {
    EXPECT_EQ(ReadFile(dir_.Join(c.entry.name)), c.entry.name);
    if (c.needs_dos_attributes && !dos_attributes) continue;
    EXPECT_EQ(Attributes(dir_.path(), c.entry.name), c.reported)
        << c.entry.name;
  }
  if (!dos_attributes) {
    GTEST_SKIP() << "this file system keeps no hidden or system attribute, "
                    "so those were not checked";
  }
}

TEST_F(WindowsFileTest, StampIsTheEntryTimeAsLocalTimeAtThatDate) {
  struct Stamp {
    const char* name;
    uint16_t date;
    uint16_t time;
    const char* utc;
  } stamps[] = {
      {"WINTER", FatDate(2001, 2, 3), FatTime(12, 34, 56),
       "2001-02-03 11:34:56"},
      {"SUMMER", FatDate(2001, 7, 1), FatTime(12, 0, 0), "2001-07-01 10:00:00"},
      {"OLDEST", FatDate(1980, 1, 1), FatTime(0, 0, 0), "1979-12-31 23:00:00"},
      {"NEWEST", FatDate(2107, 12, 31), FatTime(23, 59, 58),
       "2107-12-31 22:59:58"},
      {"ODD", FatDate(2024, 2, 29), FatTime(23, 59, 59), "2024-02-29 22:59:58"},
      // Fields out of range carry over as the Linux stub's C library
      // carries them: month 13 of 2001 is January 2002, hour 25 the next
      // day.
      {"MONTH13", static_cast<uint16_t>((21 << 9) | (13 << 5) | 1),
       FatTime(0, 30, 0), "2001-12-31 23:30:00"},
      {"HOUR25", FatDate(2001, 2, 3), static_cast<uint16_t>(25 << 11),
       "2001-02-04 00:00:00"},
  };
  ZipArchive archive;
  for (const Stamp& stamp : stamps) {
    ZipEntry entry = Stored(stamp.name, "stamped");
    entry.mod_date = stamp.date;
    entry.mod_time = stamp.time;
    archive.entries.push_back(entry);
  }
  // A read-only file is stamped as well.
  archive.entries.back().external_attributes = 0x21;
  RunOptions options = NoKeyboard();
  options.env = {kCentralEurope};
  RunResult run = RunArchive(archive, {}, options);
  EXPECT_TRUE(Ended(run, 0, Searching(path_) + ExtractedLines(archive)));
  for (const Stamp& stamp : stamps) {
    EXPECT_EQ(LastWrite(dir_.path(), stamp.name), stamp.utc) << stamp.name;
  }
}

// -n compares with the file's last-write time as local time at its own
// date: a file written at the entry's moment is not older in summer or in
// winter, whatever the season of the run.
TEST_F(WindowsFileTest, NewerOnlyJudgesInLocalTimeAtThatDate) {
  struct Case {
    uint16_t date;
    uint16_t time;
    const char* existing_utc;
    bool replaced;
  } cases[] = {
      {FatDate(2001, 7, 1), FatTime(12, 0, 0), "2001-07-01 10:00:00", false},
      {FatDate(2001, 7, 1), FatTime(12, 0, 0), "2001-07-01 09:59:58", true},
      {FatDate(2001, 7, 1), FatTime(12, 0, 0), "2001-07-01 10:00:02", false},
      {FatDate(2001, 2, 3), FatTime(12, 0, 0), "2001-02-03 11:00:00", false},
      {FatDate(2001, 2, 3), FatTime(12, 0, 0), "2001-02-03 10:59:58", true},
  };
  for (const Case& c : cases) {
    TempDir work;
    work.WriteFile("A.TXT", "old");
    ASSERT_EQ(FileReport(work.path(), {"time", c.existing_utc, "A.TXT"}), "");
    ZipEntry entry = Stored("A.TXT", "new");
    entry.mod_date = c.date;
    entry.mod_time = c.time;
    ZipArchive archive;
    archive.entries = {entry};
    RunOptions options = NoKeyboard();
    options.env = {kCentralEurope};
    options.working_dir = work.path();
    path_ = WriteSelfExtractor(dir_, archive);
    RunResult run = RunFile(path_, {"-n"}, options);
    EXPECT_TRUE(Ended(run, 0,
                      Searching(path_) + "\r\n" +
                          (c.replaced ? " Extracting: A.TXT  \r\n" : "")))
        << c.existing_utc;
    EXPECT_EQ(ReadFile(work.Join("A.TXT")), c.replaced ? "new" : "old")
        << c.existing_utc;
  }
}

// Stored names are in the OEM code page of the system that made the
// archive; the file takes the character that byte stands for, and the
// console gets the byte as stored. In a double-byte code page a second byte
// may be the code of '\', which is no separator there.
TEST_F(WindowsFileTest, NamesAreConvertedFromTheOemCodePage) {
  const std::string kBer = "BER.TXT";
  struct Case {
    const char* locale;  // Wine takes its code pages from it
    std::string stored;
    std::string on_disk;  // UTF-8, as Wine names the file for Linux
  } cases[] = {
      {"C.UTF-8", "\x81" + kBer, "\xc3\xbc" + kBer},        // 437: u-umlaut
      {"ru_RU.UTF-8", "\x81" + kBer, "\xd0\x91" + kBer},    // 866: Be
      {"ja_JP.UTF-8", "\x95\x5c.TXT", "\xe8\xa1\xa8.TXT"},  // 932: hyo
  };
  for (const Case& c : cases) {
    // Beside C.UTF-8, the locales are the test run's own (see wine-session).
    const std::string locales = WinePrefix() + "/locales";
    if (std::string(c.locale) != "C.UTF-8" &&
        !Exists(locales + "/" + c.locale)) {
      std::printf("[ SKIPPED  ] %s: the locale could not be made\n", c.locale);
      continue;
    }
    TempDir work;
    ZipArchive archive;
    archive.entries = {Stored(c.stored, "converted")};
    RunOptions options = NoKeyboard();
    options.env = {{"LOCPATH", locales}, {"LC_ALL", c.locale}};
    options.working_dir = work.path();
    path_ = WriteSelfExtractor(dir_, archive);
    RunResult run = RunFile(path_, {}, options);
    EXPECT_TRUE(Ended(
        run, 0, Searching(path_) + "\r\n Extracting: " + c.stored + "  \r\n"))
        << c.locale;
    EXPECT_EQ(ListTree(work.path()), std::vector<std::string>{c.on_disk})
        << c.locale;
  }
}

// Wine names Linux files in the locale's encoding, and takes Linux's
// command line in it; code page 437 is the OEM one there.
RunOptions Utf8Locale() {
  RunOptions options;
  options.keyboard = Keyboard::kNone;
  options.env = {{"LC_ALL", "C.UTF-8"}};
  return options;
}

// A name the archive marks as UTF-8 (as vordex-pack writes any name beyond
// ASCII) is converted from UTF-8, folders and the user's output path (in the
// OEM code page) included; the same bytes unmarked are OEM text. The console
// shows the bytes as stored either way. A marked name that is no UTF-8 is
// treated as a name the code page cannot convert: it cannot be opened.
TEST_F(WindowsFileTest, NamesMarkedAsUtf8AreConvertedFromUtf8) {
  const std::string kCafe = "caf\xc3\xa9.txt";
  const std::string kDeja = "d\xc3\xa9j\xc3\xa0/";
  const std::string kCjk = "\xe8\xa1\xa8\xe7\xa4\xba.txt";  // two ideographs
  const std::string kBad = "bad\xff.txt";
  const std::string kOverlong = "\xc0\xae\xc0\xae\xc0\xafx";
  const std::string kSurrogate = "\xed\xa0\x80.txt";
  const std::string kEte = "\xc3\xa9t\xc3\xa9/";  // on Linux's command line
  struct Case {
    std::string stored;
    uint16_t flags;
    std::vector<std::string> args;
    std::string shown;  // the lines after "Searching"'s
    int code;
    std::vector<std::string> on_disk;  // UTF-8, as Wine names files for Linux
  } cases[] = {
      {kCafe, 0x0800, {}, ExtractedLine(kCafe), 0, {kCafe}},
      {kCjk, 0x0800, {}, ExtractedLine(kCjk), 0, {kCjk}},
      {kDeja + kCafe,
       0x0800,
       {"-d"},
       ExtractedLine(kDeja + kCafe),
       0,
       {kDeja, kDeja + kCafe}},
      // The output path comes in the OEM code page ('\x82' is e-acute in 437).
      {kDeja + kCafe,
       0x0800,
       {"-d", kEte},
       ExtractedLine("\x82t\x82/" + kDeja + kCafe),
       0,
       {kEte, kEte + kDeja, kEte + kDeja + kCafe}},
      // Unmarked, code page 437: box drawings, Greek and Latin letters.
      {kCafe,
       0,
       {},
       ExtractedLine(kCafe),
       0,
       {"caf\xe2\x94\x9c\xe2\x8c\x90.txt"}},
      {kCjk,
       0,
       {},
       ExtractedLine(kCjk),
       0,
       {"\xce\xa6\xc3\xad\xc2\xbf\xcf\x84\xc3\xb1\xe2\x95\x91.txt"}},
      {kBad, 0x0800, {}, CannotOpen(kBad), 1, {}},
      {kBad, 0, {}, ExtractedLine(kBad), 0, {"bad\xc2\xa0.txt"}},
      // Overlong forms (here of "../") and encoded surrogates are no UTF-8
      // either: nothing climbs out through them.
      {kOverlong, 0x0800, {"-d"}, CannotOpen(kOverlong), 1, {}},
      {kSurrogate, 0x0800, {}, CannotOpen(kSurrogate), 1, {}},
  };
  for (const Case& c : cases) {
    TempDir work;
    ZipArchive archive;
    archive.entries = {Stored(c.stored, "converted")};
    archive.entries[0].flags = c.flags;
    RunOptions options = Utf8Locale();
    options.working_dir = work.path();
    path_ = WriteSelfExtractor(dir_, archive);
    RunResult run = RunFile(path_, c.args, options);
    const std::string label =
        Printable(c.stored) + " flags " + std::to_string(c.flags);
    EXPECT_TRUE(Ended(run, c.code, Searching(path_) + "\r\n" + c.shown))
        << label;
    const std::vector<std::string> tree = ListTree(work.path());
    EXPECT_EQ(tree, c.on_disk) << label;
    if (tree != c.on_disk) continue;
    for (const std::string& file : c.on_disk) {
      if (file.back() != '/') {
        EXPECT_EQ(ReadFile(work.path() + "/" + file), "converted") << label;
      }
    }
  }
}

// The file already there under the converted name is the one asked about,
// and kept when the answer is no; -o replaces it, and that file alone.
TEST_F(WindowsFileTest, ExistingFileIsFoundUnderTheUtf8Name) {
  const std::string kCafe = "caf\xc3\xa9.txt";
  dir_.MakeDir("work");
  dir_.WriteFile("work/" + kCafe, "old");
  ZipArchive archive;
  archive.entries = {Stored(kCafe, "new")};
  archive.entries[0].flags = 0x0800;
  RunOptions options = Utf8Locale();
  options.working_dir = dir_.Join("work");
  path_ = WriteSelfExtractor(dir_, archive);
  RunResult run = RunFile(path_, {}, options);
  EXPECT_TRUE(Ended(run, 1,
                    Searching(path_) + "\r\n" + WarningText(18, kCafe) +
                        " already exists.  Overwrite (y/n)?n\r\n"));
  EXPECT_EQ(ReadFile(dir_.Join("work/" + kCafe)), "old");
  run = RunFile(path_, {"-o"}, options);
  EXPECT_TRUE(Ended(run, 0, Searching(path_) + "\r\n" + ExtractedLine(kCafe)));
  EXPECT_EQ(ListTree(dir_.Join("work")), std::vector<std::string>{kCafe});
  EXPECT_EQ(ReadFile(dir_.Join("work/" + kCafe)), "new");
}

// A file with other names (a hard link, perhaps to a file outside the
// output folder) is replaced, never written through.
TEST_F(WindowsFileTest, FileWithOtherNamesIsReplacedNotWrittenThrough) {
  dir_.MakeDir("work");
  dir_.WriteFile("outside.txt", "precious");
  ASSERT_EQ(
      link(dir_.Join("outside.txt").c_str(), dir_.Join("work/A.TXT").c_str()),
      0);
  ZipArchive archive;
  archive.entries = {Stored("A.TXT", "new")};
  RunOptions options = NoKeyboard();
  options.working_dir = dir_.Join("work");
  path_ = WriteSelfExtractor(dir_, archive);
  RunResult run = RunFile(path_, {"-o"}, options);
  EXPECT_TRUE(Ended(run, 0, Searching(path_) + "\r\n Extracting: A.TXT  \r\n"));
  EXPECT_EQ(ReadFile(dir_.Join("work/A.TXT")), "new");
  EXPECT_EQ(ReadFile(dir_.Join("outside.txt")), "precious");
}

// The disk is "full" once a file reaches the size limit of the process
// (its signal ignored, a write past the limit just fails). The partial
// file is removed, also when it was created read-only, and the run ends.
TEST_F(WindowsFileTest, FullDiskRemovesThePartialFileAndEndsTheRun) {
  std::string big(300000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  for (uint32_t attributes : {0x20u, 0x21u}) {
    TempDir work;
    ZipEntry entry = Stored("BIG.DAT", big);
    entry.external_attributes = attributes;
    ZipArchive archive;
    archive.entries = {entry, Stored("NEXT.TXT", "never")};
    path_ = WriteSelfExtractor(dir_, archive);
    RunOptions options = NoKeyboard();
    options.working_dir = work.path();
    std::vector<std::string> args = {
        "-c", "ulimit -f 200 && trap '' XFSZ && exec \"$@\"", "sh"};
    for (const std::string& word : StubCommand(path_)) args.push_back(word);
    RunResult run = RunFile("/bin/sh", args, options);
    EXPECT_TRUE(Ended(run, 50,
                      Searching(path_) + "\r\n Extracting: BIG.DAT  " +
                          Fatal(50, "Disk Full, file: BIG.DAT")))
        << std::hex << attributes;
    EXPECT_EQ(ListTree(work.path()), std::vector<std::string>{})
        << std::hex << attributes;
  }
}

}  // namespace
}  // namespace e2e

// The line each run mode prints for a stored entry, byte for byte: the label
// and path, the column that Test mode pads to, the "-AV" marker of flag bit
// 13 where it belongs, the data in Console mode, and the CRC warning in the
// place of "OK" or the marker. Also what each mode leaves on disk.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e/extract/extract_test_util.h"

namespace e2e {
namespace {

constexpr uint16_t kAvFlag = 0x2000;

const ZipEntry kAlpha = Stored("A.TXT", "alpha\r\n");
const ZipEntry kEmpty = Stored("EMPTY", "");  // CRC-32 0
const ZipEntry kMarked = WithFlags(Stored("AV.TXT", "marked\r\n"), kAvFlag);
const ZipEntry kMarkedTwelve =
    WithFlags(Stored("TWELVE56.TXT", "twelve\r\n"), kAvFlag);
// Eleven characters stored, five of them kept without -d.
const ZipEntry kMarkedInFolder =
    WithFlags(Stored("DOCS/AW.TXT", "in a folder\r\n"), kAvFlag);
const ZipEntry kBroken = WithBadCrc(Stored("BAD.TXT", "broken\r\n"));
const ZipEntry kBrokenMarked =
    WithBadCrc(WithFlags(Stored("BADAV.TXT", "broken too\r\n"), kAvFlag));
// Every byte value a console must pass through untouched.
const std::string kBinary("\0\x01\x1b\x7f\x80\xff\r\n", 8);
const ZipEntry kBinaryEntry = Stored("BIN", kBinary);

std::string Pad(size_t count) { return std::string(count, ' '); }

INSTANTIATE_TEST_SUITE_P(
    Modes, ExtractionCaseTest,
    ::testing::Values(
        ExtractionCase{
            "ExtractWritesEachFile",
            {kAlpha, kEmpty, kBinaryEntry},
            {},
            "\r\n"
            " Extracting: A.TXT  \r\n"
            " Extracting: EMPTY  \r\n"
            " Extracting: BIN  \r\n",
            0,
            {{"A.TXT", "alpha\r\n"}, {"EMPTY", ""}, {"BIN", kBinary}}},
        // The marker's column is counted over the stored name, also when
        // only its last part names the file.
        ExtractionCase{"ExtractMarkerAfterSpacesToColumn12",
                       {kMarked, kMarkedTwelve, kMarkedInFolder},
                       {},
                       "\r\n"
                       " Extracting: AV.TXT  " +
                           Pad(6) +
                           "-AV\r\n"
                           " Extracting: TWELVE56.TXT  -AV\r\n"
                           " Extracting: AW.TXT  " +
                           Pad(1) + "-AV\r\n",
                       0,
                       {{"AV.TXT", "marked\r\n"},
                        {"TWELVE56.TXT", "twelve\r\n"},
                        {"AW.TXT", "in a folder\r\n"}}},
        // The file that fails stays, with its bytes and its stamp; the run
        // goes on and reports the archive once at the end.
        ExtractionCase{"ExtractCrcFailureKeepsTheFile",
                       {kBroken, kBrokenMarked, kAlpha},
                       {},
                       "\r\n"
                       " Extracting: BAD.TXT  " +
                           kCrcWarning +
                           "\r\n"
                           " Extracting: BADAV.TXT  " +
                           kCrcWarning +
                           "\r\n"
                           " Extracting: A.TXT  \r\n" +
                           HasErrors("@ARCHIVE@"),
                       1,
                       {{"BAD.TXT", "broken\r\n"},
                        {"BADAV.TXT", "broken too\r\n"},
                        {"A.TXT", "alpha\r\n"}}},
        // Test mode pads over the name alone, to column 12 without -d.
        ExtractionCase{
            "TestPadsToColumn12AndWritesNothing",
            {kAlpha, kMarked, kMarkedTwelve, kMarkedInFolder, kEmpty},
            {"-t"},
            "\r\n"
            "Testing: A.TXT  " +
                Pad(7) +
                "OK\r\n"
                "Testing: AV.TXT  " +
                Pad(6) +
                "OK -AV\r\n"
                "Testing: TWELVE56.TXT  OK -AV\r\n"
                "Testing: DOCS/AW.TXT  " +
                Pad(1) +
                "OK -AV\r\n"
                "Testing: EMPTY  " +
                Pad(7) + "OK\r\n",
            0},
        ExtractionCase{"TestWithDirectoriesPadsToColumn40",
                       {kAlpha, kMarkedInFolder},
                       {"-t", "-d"},
                       "\r\n"
                       "Testing: A.TXT  " +
                           Pad(35) +
                           "OK\r\n"
                           "Testing: DOCS/AW.TXT  " +
                           Pad(29) + "OK -AV\r\n",
                       0},
        ExtractionCase{"TestCrcFailureInPlaceOfOk",
                       {kBroken, kBrokenMarked, kAlpha},
                       {"-t"},
                       "\r\n"
                       "Testing: BAD.TXT  " +
                           Pad(5) + kCrcWarning +
                           "\r\n"
                           "Testing: BADAV.TXT  " +
                           Pad(3) + kCrcWarning +
                           "\r\n"
                           "Testing: A.TXT  " +
                           Pad(7) + "OK\r\n" + HasErrors("@ARCHIVE@"),
                       1},
        // Console mode shows the data between an empty line and a line end,
        // and never the marker.
        ExtractionCase{"ConsoleShowsTheDataAsStored",
                       {kAlpha, kMarked, kEmpty, kBinaryEntry},
                       {"-c"},
                       "\r\n"
                       " Extracting: A.TXT  <to console>\r\n\r\nalpha\r\n\r\n"
                       " Extracting: AV.TXT  <to console>\r\n\r\nmarked\r\n\r\n"
                       " Extracting: EMPTY  <to console>\r\n\r\n\r\n"
                       " Extracting: BIN  <to console>\r\n\r\n" +
                           kBinary + "\r\n",
                       0},
        ExtractionCase{
            "ConsoleCrcFailureAfterTheData",
            {kBrokenMarked, kAlpha},
            {"-c"},
            "\r\n"
            " Extracting: BADAV.TXT  <to console>\r\n\r\n"
            "broken too\r\n" +
                kCrcWarning +
                "\r\n"
                " Extracting: A.TXT  <to console>\r\n\r\nalpha\r\n\r\n" +
                HasErrors("@ARCHIVE@"),
            1}),
    [](const auto& info) { return std::string(info.param.name); });

// The time stamp is for extracted files: a standard output redirected to a
// file keeps its own time, and holds exactly what the console showed.
using RedirectedConsoleTest = SelfExtractorTest;

TEST_F(RedirectedConsoleTest, FileKeepsItsOwnTimeAndHoldsTheConsoleBytes) {
  ZipArchive archive;
  archive.entries = {kAlpha};
  path_ = WriteSelfExtractor(dir_, archive);
  time_t before = time(nullptr);
  std::vector<std::string> args = {"-c", "exec \"$@\" > shown", "sh"};
  for (const std::string& word : StubCommand(path_)) args.push_back(word);
  args.push_back("-c");
  RunResult run = RunFile("/bin/sh", args, NoKeyboard());
  EXPECT_TRUE(Ended(run, 0, ""));
  EXPECT_EQ(
      Printable(ReadFile(dir_.Join("shown"))),
      Printable(Searching(path_) +
                "\r\n Extracting: A.TXT  <to console>\r\n\r\nalpha\r\n\r\n"));
  EXPECT_GE(ModificationTime(dir_.Join("shown")), before - 1);
}

// The Linux device behind each printer name; the cases need it absent.
struct PrinterCase {
  const char* option;
  const char* device_name;
  const char* device_path;
};

using PrinterTest = SelfExtractorTest;

TEST_F(PrinterTest, DeviceThatCannotBeOpenedWarnsForEachEntry) {
  if (WindowsStubUnderTest()) GTEST_SKIP() << kPosixOnly;
  const PrinterCase cases[] = {
      {"-p", "PRN", "/dev/lp0"},
      {"-pa2", "LPT2", "/dev/lp1"},
      {"-pc3", "COM3", "/dev/ttyS2"},
      {"-p3c", "COM1", "/dev/ttyS0"},
  };
  ZipArchive archive;
  archive.entries = {kAlpha, kBroken};
  int tried = 0;
  for (const PrinterCase& c : cases) {
    int fd = open(c.device_path, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      close(fd);
      std::printf("[ SKIPPED  ] %s: %s can be opened on this machine\n",
                  c.option, c.device_path);
      continue;
    }
    ++tried;
    RunResult run = RunArchive(archive, {c.option});
    std::string warning =
        WarningText(9, "can't open: ") + c.device_name + "\r\n";
    // Nothing is shown of an entry that has no output, so no CRC verdict.
    EXPECT_TRUE(Ended(run, 1, Searching(path_) + "\r\n" + warning + warning))
        << c.option;
    EXPECT_EQ(ListTree(dir_.path()), std::vector<std::string>{"sfx"});
  }
  if (tried == 0) GTEST_SKIP() << "every printer device exists here";
}

}  // namespace
}  // namespace e2e

// vordex.exe at its console and devices: the printer and serial names are the
// system's own devices (here the files that the test run's Wine maps them
// to, or nothing), Ctrl-C at a question ends the run as Windows ends a
// program, and the command line is split by the system's rules, with no
// wildcard expanded before the program sees it.
#include <stdio.h>

#include <string>
#include <vector>

#include "e2e/windows/windows_test_util.h"

namespace e2e {
namespace {

using WindowsConsoleTest = SelfExtractorTest;

// The exit code Windows gives a program that Ctrl-C ended
// (STATUS_CONTROL_C_EXIT), as far as Linux can see it: its low byte.
constexpr int kEndedByCtrlC = 0x3A;

const std::string kPage = "a page\r\n";

TEST_F(WindowsConsoleTest, PrinterModesWriteToTheSystemsDevices) {
  struct Case {
    const char* option;
    const char* printed;  // the file the device is, in the prefix
    std::string bytes;    // what the device receives
  } cases[] = {
      {"-p", "lpt1", kPage + "\f\r"},   // PRN
      {"-pa", "lpt1", kPage + "\f\r"},  // ASCII: the same bytes
      {"-pb", "lpt1", kPage},           // binary: no page feed
      {"-p2", "lpt2", kPage + "\f\r"},  // LPT2
      {"-pc2b", "com2", kPage},         // COM2
  };
  ZipArchive archive;
  archive.entries = {Stored("PAGE.TXT", kPage)};
  for (const Case& c : cases) {
    std::string device = WinePrefix() + "/printed/" + c.printed;
    FILE* empty = fopen(device.c_str(), "w");
    ASSERT_NE(empty, nullptr) << device;
    fclose(empty);
    RunResult run = RunArchive(archive, {c.option});
    EXPECT_TRUE(Ended(
        run, 0,
        Searching(path_) + "\r\n Extracting: PAGE.TXT  <to printer>  \r\n"))
        << c.option;
    EXPECT_EQ(Printable(ReadFile(device)), Printable(c.bytes)) << c.option;
  }
}

// Wine gives a serial or parallel port that Linux has (/dev/ttyS0 for COM1)
// to the program whatever the prefix maps it to.
TEST_F(WindowsConsoleTest, DeviceThatIsNotThereWarnsForEachEntry) {
  struct Case {
    const char* option;
    const char* device;
    const char* linux_device;
  } cases[] = {{"-p3", "LPT3", "/dev/lp2"},
               {"-pa4", "LPT4", "/dev/lp3"},
               {"-pc", "COM1", "/dev/ttyS0"},
               {"-pc3", "COM3", "/dev/ttyS2"},
               {"-p4c", "COM1", "/dev/ttyS0"}};
  ZipArchive archive;
  archive.entries = {Stored("A.TXT", "a"), Stored("B.TXT", "b")};
  for (const Case& c : cases) {
    if (Exists(c.linux_device)) {
      std::printf("[ SKIPPED  ] %s: Wine gives %s to the program\n", c.option,
                  c.linux_device);
      continue;
    }
    RunResult run = RunArchive(archive, {c.option});
    std::string warning = WarningText(9, "can't open: ") + c.device + "\r\n";
    EXPECT_TRUE(Ended(run, 1, Searching(path_) + "\r\n" + warning + warning))
        << c.option;
    EXPECT_EQ(ListTree(dir_.path()), std::vector<std::string>{"sfx"});
  }
}

TEST_F(WindowsConsoleTest, CtrlCAtTheQuestionEndsTheRunAsWindowsDoes) {
  ZipArchive archive;
  archive.comment = "Extract?\x13";
  archive.entries = {Stored("A.TXT", "a")};
  RunOptions options;
  options.keys = {TypeWhenReading("\x03")};
  options.keys[0].wait_for = kConfirmQuestion;
  RunResult run = RunArchive(archive, {}, options);
  ASSERT_TRUE(run.terminal_available) << "no pseudo-terminal could be made";
  EXPECT_TRUE(Ended(run, kEndedByCtrlC,
                    Searching(path_) + " - Extract?" + kConfirmQuestion));
  EXPECT_EQ(ListTree(dir_.path()), std::vector<std::string>{"sfx"});
  EXPECT_EQ(run.terminal_after.c_lflag, run.terminal_before.c_lflag);
}

// A shrunk stream of zeros, made by hand since it must be large: the chain
// of codes 257 to 8000 (each string one zero longer than the one before),
// then code 8000 over and over, with a partial clear whenever the codes
// above it are used up (it frees them, none being a prefix). `*size` gets
// the decoded length, at least `at_least`.
std::string ShrunkZeros(uint64_t at_least, uint64_t* size) {
  constexpr uint32_t kLongest = 8000;
  std::string out;
  uint64_t bits = 0;
  int held = 0, width = 9;
  auto put = [&](uint32_t code) {
    bits |= static_cast<uint64_t>(code) << held;
    for (held += width; held >= 8; held -= 8, bits >>= 8) {
      out.push_back(static_cast<char>(bits & 0xFF));
    }
  };
  put(0);
  *size = 1;
  for (uint32_t code = 257; code <= kLongest; ++code) {
    if (code >> width) {
      put(256);
      put(1);
      ++width;
    }
    put(code);
    *size += code - 255;
  }
  while (*size < at_least) {
    for (uint32_t free = kLongest + 1; free <= 8191; ++free) {
      put(kLongest);
      *size += kLongest - 255;
    }
    put(256);
    put(2);
  }
  if (held > 0) out.push_back(static_cast<char>(bits & 0xFF));
  return out;
}

// Ctrl-C while a file is written: the file is removed (a cut file with a
// fresh time would pass a later -n run as newer), and what the console had
// been given is shown. Ctrl-C comes once the file is there; decoding it
// takes far longer than that.
TEST_F(WindowsConsoleTest, CtrlCWhileWritingRemovesTheFile) {
  uint64_t size;
  ZipEntry entry;
  entry.name = "ZEROS.DAT";
  entry.method = 1;
  entry.data = ShrunkZeros(uint64_t{256} << 20, &size);
  entry.uncompressed_size = static_cast<uint32_t>(size);
  entry.crc32 = 0;  // never checked: the run ends before
  ZipArchive archive;
  archive.entries = {entry};
  RunOptions options;
  KeyStep interrupt;
  interrupt.wait_for_file = dir_.Join("ZEROS.DAT");
  interrupt.delay_ms = 50;
  interrupt.keys = "\x03";
  options.keys = {interrupt};
  options.timeout_ms = 30000;
  RunResult run = RunArchive(archive, {}, options);
  ASSERT_TRUE(run.terminal_available) << "no pseudo-terminal could be made";
  if (run.exited && run.exit_code != kEndedByCtrlC) {
    GTEST_SKIP() << "the entry was written before Ctrl-C came: "
                 << run.Describe();
  }
  EXPECT_TRUE(Ended(run, kEndedByCtrlC,
                    Searching(path_) + "\r\nUnShrinking: ZEROS.DAT  "));
  EXPECT_EQ(ListTree(dir_.path()), std::vector<std::string>{"sfx"});
}

// Words with blanks come quoted, and the quotes go; backslashes before a
// closing quote are halved. The pattern reaches the program as typed, even
// where a file in the folder matches it.
TEST_F(WindowsConsoleTest, CommandLineIsSplitByTheSystemsRules) {
  ZipArchive archive;
  archive.entries = {Stored("A.TXT", "a"), Stored("B.TXT", "b"),
                     Stored("C.DAT", "c")};
  dir_.MakeDir("out dir");
  RunResult run = RunArchive(archive, {"-d", "out dir\\", "*.TXT"});
  EXPECT_TRUE(Ended(run, 0,
                    Searching(path_) + "\r\n Extracting: out dir/A.TXT  \r\n"
                                       " Extracting: out dir/B.TXT  \r\n"));
  EXPECT_EQ(ListTree(dir_.path()),
            (std::vector<std::string>{"out dir/", "out dir/A.TXT",
                                      "out dir/B.TXT", "sfx"}));
  RunResult tested = RunArchive(archive, {"-t", "*.TXT"});
  EXPECT_TRUE(Ended(
      tested, 0,
      Searching(path_) + "\r\n" + TestingLine("A.TXT") + TestingLine("B.TXT")));
}

}  // namespace
}  // namespace e2e

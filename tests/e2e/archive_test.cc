// Finding and loading the archive through the real binary: the line that
// names the program's own file, the archive comment, the search for the end
// record, the central directory and the errors that end the run there.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e/e2e_test_util.h"

namespace e2e {
namespace {

using ArchiveTest = SelfExtractorTest;

TEST_F(ArchiveTest, NamesItsOwnRealPathAndEndsTheLineWithoutComment) {
  if (WindowsStubUnderTest()) {
    GTEST_SKIP() << "Windows names a program by the path it was started by";
  }
  dir_.MakeDir("real");
  ZipArchive empty;
  std::string real = WriteSelfExtractor(dir_, empty, "real/prog");
  // Started through a symbolic link and a relative path, the program still
  // reports the file it really is.
  ASSERT_EQ(symlink("real/prog", dir_.Join("alias").c_str()), 0);
  RunOptions options = NoKeyboard();
  RunResult run = RunFile("./alias", {}, options);
  EXPECT_TRUE(Ended(run, 0, Searching(real) + "\r\n"));
}

// A file that may be run but not read: the program cannot open itself, and
// says so before it names the archive.
TEST_F(ArchiveTest, OwnFileThatCannotBeReadEndsWithErrorThree) {
  std::vector<std::string> words;
  if (geteuid() == 0) {
    words = WithoutCapabilities();
    // Wine's loader would have to read the program as well.
    if (words.empty() || WindowsStubUnderTest())
      GTEST_SKIP() << "root reads any file";
  }
  ZipArchive empty;
  path_ = WriteSelfExtractor(dir_, empty);
  ASSERT_EQ(chmod(path_.c_str(), 0111), 0);
  words.push_back(path_);
  RunResult run =
      RunFile(words[0], {words.begin() + 1, words.end()}, NoKeyboard());
  EXPECT_TRUE(Ended(run, 3, kBannerText + Fatal(3, "can't find: " + path_)));
}

// A backslash is an ordinary character in a file name here; a program that
// turned it into a separator could not open its own file.
TEST_F(ArchiveTest, RunsFromAFolderWithABackslashInItsName) {
  if (WindowsStubUnderTest()) GTEST_SKIP() << kBackslashSeparates;
  dir_.MakeDir("a\\b");
  ZipArchive empty;
  std::string path = WriteSelfExtractor(dir_, empty, "a\\b/prog");
  RunResult run = RunFile(path, {}, NoKeyboard());
  EXPECT_TRUE(run.exited && run.exit_code == 0) << run.Describe();
  EXPECT_EQ(run.out.find("VORDEX: (E"), std::string::npos) << run.Describe();
}

// The comment follows " - " on the Searching line, one byte at a time as
// stored, except 0x13 (never shown; asks for confirmation) and ESC (shown
// only with -q). Without a keyboard the question is answered n.
struct CommentCase {
  const char* name;
  std::string comment;
  std::vector<std::string> args;
  std::string shown;  // what follows the path on the console
  int exit_code;
};
void PrintTo(const CommentCase& c, std::ostream* os) { *os << c.name; }

class CommentTest : public SelfExtractorTest,
                    public ::testing::WithParamInterface<CommentCase> {};

TEST_P(CommentTest, ShowsTheCommentAsStored) {
  const CommentCase& param = GetParam();
  ZipArchive archive;
  archive.comment = param.comment;
  RunResult run = RunArchive(archive, param.args);
  EXPECT_TRUE(Ended(run, param.exit_code, Searching(path_) + param.shown));
}

const std::string kBinaryComment("A\0B\x07\x08\tC\xFF\x80\r\nD\n", 14);

INSTANTIATE_TEST_SUITE_P(
    Comments, CommentTest,
    ::testing::Values(
        CommentCase{"Lines", "Hello\r\nWorld", {}, " - Hello\r\nWorld\r\n", 0},
        CommentCase{"EveryOtherByteUnchanged",
                    kBinaryComment,
                    {},
                    " - " + kBinaryComment + "\r\n",
                    0},
        CommentCase{"EscapeDropped", "a\x1b[1mb\x1b", {}, " - a[1mb\r\n", 0},
        CommentCase{"EscapeShownWithQ",
                    "a\x1b[1mb\x1b",
                    {"-q"},
                    " - a\x1b[1mb\x1b\r\n",
                    0},
        CommentCase{"ConfirmationAnsweredNWithoutKeyboard",
                    "Go\x13 on",
                    {},
                    " - Go on" + kConfirmQuestion + "n\r\n",
                    12},
        CommentCase{"ConfirmationAloneStillShowsTheDash",
                    "\x13",
                    {},
                    " - " + kConfirmQuestion + "n\r\n",
                    12},
        CommentCase{"ConfirmationAskedOnce",
                    "\x13x\x13y\x13",
                    {},
                    " - xy" + kConfirmQuestion + "n\r\n",
                    12},
        CommentCase{
            "NoConfirmationInTestMode", "Go\x13 on", {"-t"}, " - Go on\r\n", 0},
        CommentCase{"ConfirmationAndEscapeTogether",
                    "\x1b\x13!",
                    {"-q"},
                    " - \x1b!" + kConfirmQuestion + "n\r\n",
                    12}),
    [](const auto& info) { return std::string(info.param.name); });

// Redirected input is not the keyboard: it cannot answer the question.
TEST_F(ArchiveTest, StandardInputDoesNotAnswerTheConfirmation) {
  ZipArchive archive;
  archive.comment = "\x13";
  RunOptions options = NoKeyboard();
  options.stdin_bytes = "yyyy\ny\r\n";
  RunResult run = RunArchive(archive, {}, options);
  EXPECT_TRUE(
      Ended(run, 12, Searching(path_) + " - " + kConfirmQuestion + "n\r\n"));
}

// The end record is searched for backwards from the end of the file; the
// last signature with room for a whole record behind it wins. Comments tell
// the records apart.
struct SearchCase {
  const char* name;
  std::string (*build)(uint32_t base);
  std::string shown;
};
void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.name; }

ZipArchive Commented(const std::string& comment, size_t trailing_bytes) {
  ZipArchive archive;
  archive.comment = comment;
  archive.trailing = std::string(trailing_bytes, 'x');
  return archive;
}

std::string TwoRecords(uint32_t base) {
  return Commented("first", 0).Build(base) + EndRecord(0, 0, 0, "second");
}
std::string TwoRecordsApart(uint32_t base) {
  return Commented("first", 0).Build(base) + std::string(700, 'x') +
         EndRecord(0, 0, 0, "second") + std::string(200, 'x');
}
// A signature that starts 21 bytes before the end cannot hold a record.
std::string SignatureInLast21Bytes(uint32_t base) {
  ZipArchive archive = Commented("real", 0);
  archive.trailing = std::string("PK\x05\x06", 4) + std::string(17, '\0');
  return archive.Build(base);
}
// One byte further back it can, and it is taken.
std::string SignatureAt22BytesFromEnd(uint32_t base) {
  return Commented("real", 0).Build(base) + EndRecord(0, 0, 0);
}
// 22-byte record plus comment plus filler put the record this far back.
std::string RecordAt1024FromEnd(uint32_t base) {
  return Commented("far", 1024 - 25).Build(base);
}
std::string RecordAt1025FromEnd(uint32_t base) {
  return Commented("far", 1025 - 25).Build(base);
}
// Starts before the first window and lies whole in the second.
std::string RecordAt1030FromEnd(uint32_t base) {
  return Commented("far", 1030 - 25).Build(base);
}
std::string RecordFarBack(uint32_t base) {
  return Commented("far", 5000).Build(base);
}

class EndRecordSearchTest : public SelfExtractorTest,
                            public ::testing::WithParamInterface<SearchCase> {};

TEST_P(EndRecordSearchTest, TakesTheLastCompleteRecord) {
  RunResult run = RunBytes(GetParam().build(StubSize()), {});
  EXPECT_TRUE(Ended(run, 0, Searching(path_) + GetParam().shown));
}

INSTANTIATE_TEST_SUITE_P(
    Records, EndRecordSearchTest,
    ::testing::Values(
        SearchCase{"LaterOfTwoAdjacent", TwoRecords, " - second\r\n"},
        SearchCase{"LaterOfTwoApart", TwoRecordsApart, " - second\r\n"},
        SearchCase{"SignatureInLast21BytesIgnored", SignatureInLast21Bytes,
                   " - real\r\n"},
        SearchCase{"SignatureAt22BytesFromEndTaken", SignatureAt22BytesFromEnd,
                   "\r\n"},
        SearchCase{"At1024FromEnd", RecordAt1024FromEnd, " - far\r\n"},
        SearchCase{"At1025FromEnd", RecordAt1025FromEnd, " - far\r\n"},
        SearchCase{"At1030FromEnd", RecordAt1030FromEnd, " - far\r\n"},
        SearchCase{"FarBack", RecordFarBack, " - far\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ArchiveTest, WithoutAnyEndRecordTheRunEndsWithErrorThree) {
  for (const std::string& appended : {std::string(), std::string(3000, 'x')}) {
    RunResult run = RunBytes(appended, {});
    EXPECT_TRUE(
        Ended(run, 3,
              Searching(path_) +
                  Fatal(3, ShownPath(path_) + " - error in ZIP use ArcMend")))
        << appended.size() << " bytes after the stub";
  }
}

// A comment length that runs past the end of the file is the archive's
// fault; the run must still end in an orderly way.
TEST_F(ArchiveTest, CommentLengthPastTheEndOfTheFileDoesNotCrash) {
  ZipArchive archive;
  archive.comment = "short";
  archive.comment_length = 60000;
  RunResult run = RunArchive(archive, {"-t"});
  EXPECT_TRUE(run.exited) << run.Describe();
  EXPECT_EQ(run.out.rfind(Searching(path_), 0), 0u) << run.Describe();
}

// Loading the central directory: the scan for each header skips stray bytes,
// the count comes from the end record alone, and running out of file ends
// the run. Test mode lists the entries that were loaded.
struct DirectoryCase {
  const char* name;
  ZipArchive archive;
  // Entries listed by Test mode, or a fatal error's number (then the list is
  // not used).
  std::vector<std::string> listed;
  int fatal = 0;
};
void PrintTo(const DirectoryCase& c, std::ostream* os) { *os << c.name; }

const std::vector<std::string> kThreeNames = {"ONE.TXT", "TWO.TXT",
                                              "THREE.TXT"};

ZipArchive ThreeEntries() {
  ZipArchive archive;
  for (const std::string& name : kThreeNames) {
    archive.entries.push_back(Stored(name, "content of " + name + "\r\n"));
  }
  return archive;
}
ZipArchive Counted(uint16_t total_entries) {
  ZipArchive archive = ThreeEntries();
  archive.total_entries = total_entries;
  return archive;
}
ZipArchive StrayBetweenHeaders() {
  ZipArchive archive = ThreeEntries();
  archive.entries[1].stray_before_central = "junk";
  // A partial signature that breaks off before the real one begins.
  archive.entries[2].stray_before_central = std::string("\0PK\x01\x03", 5);
  return archive;
}
ZipArchive DirectoryOffsetPointsEarly() {
  ZipArchive archive = ThreeEntries();
  archive.stray_before_central_directory = "garbage!";
  archive.central_directory_offset_shift = -8;
  return archive;
}
// A 'P' that breaks a partial match is not tried again as the first byte, so
// the header right after a stray 'P' is not recognised.
ZipArchive StrayPBeforeHeader() {
  ZipArchive archive = ThreeEntries();
  archive.entries[2].stray_before_central = "P";
  return archive;
}

class DirectoryTest : public SelfExtractorTest,
                      public ::testing::WithParamInterface<DirectoryCase> {};

TEST_P(DirectoryTest, LoadsExactlyTheCountedHeaders) {
  const DirectoryCase& param = GetParam();
  RunResult run = RunArchive(param.archive, {"-t"});
  std::string expected = Searching(path_) + "\r\n";
  if (param.fatal != 0) {
    expected += Fatal(param.fatal, ShownPath(path_) + " - error in ZIP");
  } else {
    for (const std::string& name : param.listed) expected += TestingLine(name);
  }
  EXPECT_TRUE(Ended(run, param.fatal, expected));
}

INSTANTIATE_TEST_SUITE_P(
    Directories, DirectoryTest,
    ::testing::Values(
        DirectoryCase{"AllHeaders", ThreeEntries(), kThreeNames},
        DirectoryCase{"CountZeroLoadsNothing", Counted(0), {}},
        DirectoryCase{
            "CountSmallerLoadsTheFirst", Counted(2), {"ONE.TXT", "TWO.TXT"}},
        DirectoryCase{"CountLargerRunsOutOfFile", Counted(4), {}, 51},
        DirectoryCase{"StrayBytesBetweenHeadersSkipped", StrayBetweenHeaders(),
                      kThreeNames},
        DirectoryCase{"DirectoryOffsetPointingEarly",
                      DirectoryOffsetPointsEarly(), kThreeNames},
        DirectoryCase{
            "StrayPHidesTheNextHeader", StrayPBeforeHeader(), {}, 51}),
    [](const auto& info) { return std::string(info.param.name); });

// List files are read only after the archive is loaded, so the error comes
// after the Searching line (and its comment); the name is shown with '\'
// turned into '/'.
TEST_F(ArchiveTest, ListFileThatCannotBeOpenedEndsWithErrorNine) {
  struct {
    std::vector<std::string> args;
    std::string comment;
    std::string shown;
  } cases[] = {
      {{"@missing.lst"}, "", "\r\n" + Fatal(9, "can't open: missing.lst")},
      {{"-t", "A.TXT", "@sub\\none.lst"},
       "hi",
       " - hi\r\n" + Fatal(9, "can't open: sub/none.lst")},
  };
  for (const auto& c : cases) {
    ZipArchive archive = ThreeEntries();
    archive.comment = c.comment;
    RunResult run = RunArchive(archive, c.args);
    EXPECT_TRUE(Ended(run, 9, Searching(path_) + c.shown)) << c.args.back();
  }
}

}  // namespace
}  // namespace e2e

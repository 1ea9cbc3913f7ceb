// Where an extracted file goes: the last part of the stored name, or with -d
// the whole stored path with its missing folders made (the output path's own
// levels included); directory entries, which can never be opened as files;
// and stored names that -d must not follow out of the output folder.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e/extract/extract_test_util.h"

namespace e2e {
namespace {

// Far beyond the 79 characters of the original fields, within the limits of
// the file system.
const std::string kLongFolder =
    std::string(70, 'F') + "/" + std::string(90, 'G');
const std::string kLongName = std::string(200, 'N') + ".TXT";

const std::vector<ZipEntry> kNested = {Stored("DOCS/README.TXT", "read me\r\n"),
                                       Stored("DOCS/A/B.TXT", "deep\r\n")};

void MakeOut(const TempDir& dir) { dir.MakeDir("out"); }

INSTANTIATE_TEST_SUITE_P(
    Paths, ExtractionCaseTest,
    ::testing::Values(
        ExtractionCase{"WithoutDirectoriesOnlyTheLastPart",
                       kNested,
                       {},
                       "\r\n"
                       " Extracting: README.TXT  \r\n"
                       " Extracting: B.TXT  \r\n",
                       0,
                       {{"README.TXT", "read me\r\n"}, {"B.TXT", "deep\r\n"}}},
        ExtractionCase{
            "DirectoriesKeepTheStoredFolders",
            kNested,
            {"-d"},
            "\r\n"
            " Extracting: DOCS/README.TXT  \r\n"
            " Extracting: DOCS/A/B.TXT  \r\n",
            0,
            {{"DOCS/README.TXT", "read me\r\n"}, {"DOCS/A/B.TXT", "deep\r\n"}},
            {"DOCS/", "DOCS/A/"}},
        ExtractionCase{
            "DirectoriesMakeTheOutputPathToo",
            kNested,
            {"-d", "out/deep/"},
            "\r\n"
            " Extracting: out/deep/DOCS/README.TXT  \r\n"
            " Extracting: out/deep/DOCS/A/B.TXT  \r\n",
            0,
            {{"out/deep/DOCS/README.TXT", "read me\r\n"},
             {"out/deep/DOCS/A/B.TXT", "deep\r\n"}},
            {"out/", "out/deep/", "out/deep/DOCS/", "out/deep/DOCS/A/"}},
        ExtractionCase{
            "OutputPathWithoutDirectories",
            kNested,
            {"out/"},
            "\r\n"
            " Extracting: out/README.TXT  \r\n"
            " Extracting: out/B.TXT  \r\n",
            0,
            {{"out/README.TXT", "read me\r\n"}, {"out/B.TXT", "deep\r\n"}},
            {"out/"},
            MakeOut},
        // An existing folder named without the final '/' is an output path.
        ExtractionCase{"ExistingFolderAsOutputPath",
                       {kNested[0]},
                       {"out", "-d"},
                       "\r\n Extracting: out/DOCS/README.TXT  \r\n",
                       0,
                       {{"out/DOCS/README.TXT", "read me\r\n"}},
                       {"out/", "out/DOCS/"},
                       MakeOut},
        // Without -d nothing is made: a missing output folder fails the open.
        ExtractionCase{"MissingOutputPathWithoutDirectories",
                       kNested,
                       {"out/"},
                       "\r\n" + WarningText(10, "can't open: ") +
                           "out/README.TXT\r\n" +
                           WarningText(10, "can't open: ") + "out/B.TXT\r\n",
                       1},
        ExtractionCase{
            "LongNamesAreKeptWhole",
            {Stored(kLongFolder + "/" + kLongName, "long")},
            {"-d", "out/"},
            "\r\n Extracting: out/" + kLongFolder + "/" + kLongName + "  \r\n",
            0,
            {{"out/" + kLongFolder + "/" + kLongName, "long"}},
            {"out/", "out/" + kLongFolder.substr(0, 70) + "/",
             "out/" + kLongFolder + "/"}},
        // Only '/' separates folders; a backslash is part of the name.
        LinuxOnly(kBackslashSeparates,
                  ExtractionCase{"BackslashIsAnOrdinaryCharacter",
                                 {Stored("DOCS\\A.TXT", "a")},
                                 {"-d"},
                                 "\r\n Extracting: DOCS\\A.TXT  \r\n",
                                 0,
                                 {{"DOCS\\A.TXT", "a"}}}),
        // Without -d nothing is left of a directory entry's name.
        ExtractionCase{"DirectoryEntryCannotBeOpened",
                       {Stored("DOCS/", ""), Stored("DOCS/X.TXT", "x")},
                       {},
                       "\r\n" + WarningText(10, "can't open: ") +
                           "\r\n"
                           " Extracting: X.TXT  \r\n",
                       1,
                       {{"X.TXT", "x"}}},
        ExtractionCase{"DirectoryEntryWithDirectoriesMakesItsFolders",
                       {Stored("DOCS/SUB/", ""), Stored("DOCS/SUB/X.TXT", "x")},
                       {"-d", "out/"},
                       "\r\n" + WarningText(10, "can't open: ") +
                           "out/DOCS/SUB/\r\n"
                           " Extracting: out/DOCS/SUB/X.TXT  \r\n",
                       1,
                       {{"out/DOCS/SUB/X.TXT", "x"}},
                       {"out/", "out/DOCS/", "out/DOCS/SUB/"}}),
    [](const auto& info) { return std::string(info.param.name); });

// An absolute output folder is a path, whatever its letters would mean as an
// option: made in /tmp, it begins with "/t", which as an option is -t.
// Without -o the file already there is asked about (and kept: no keyboard),
// and with -d a missing folder given with its final '/' is made.
TEST_F(SelfExtractorTest, AbsoluteOutputFolderIsAPathNotAnOption) {
  char made[] = "/tmp/vordex-absolute-XXXXXX";
  ASSERT_NE(mkdtemp(made), nullptr);
  const std::string folder = made;
  ZipArchive archive;
  archive.entries = {Stored("A.TXT", "new"), Stored("DOCS/B.TXT", "b")};
  {
    int fd = open((folder + "/A.TXT").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "old", 3), 3);
    close(fd);
  }
  RunResult run = RunArchive(archive, {"-d", folder});
  EXPECT_TRUE(Ended(run, 1,
                    Searching(path_) + "\r\n" +
                        WarningText(18, folder + "/A.TXT") +
                        " already exists.  Overwrite (y/n)?n\r\n" +
                        " Extracting: " + folder + "/DOCS/B.TXT  \r\n"));
  run = RunArchive(archive, {folder + "/new/", "-d", "-o"});
  EXPECT_TRUE(Ended(run, 0,
                    Searching(path_) + "\r\n Extracting: " + folder +
                        "/new/A.TXT  \r\n Extracting: " + folder +
                        "/new/DOCS/B.TXT  \r\n"));
  EXPECT_EQ(ListTree(folder), (std::vector<std::string>{
                                  "A.TXT", "DOCS/", "DOCS/B.TXT", "new/",
                                  "new/A.TXT", "new/DOCS/", "new/DOCS/B.TXT"}));
  EXPECT_EQ(ReadFile(folder + "/A.TXT"), "old");
  EXPECT_EQ(ListTree(dir_.path()), std::vector<std::string>{"sfx"});
  EXPECT_EQ(system(("rm -rf '" + folder + "'").c_str()), 0);
}

// Run from a folder two levels below the scratch folder, so that a name that
// climbs out would land where the test can see it.
class UnsafeNameTest : public SelfExtractorTest {
 protected:
  RunResult Extract(std::vector<std::string> args) {
    ZipArchive archive;
    for (const std::string& name : names_) {
      archive.entries.push_back(Stored(name, "from " + name));
    }
    path_ = WriteSelfExtractor(dir_, archive);
    RunOptions options = NoKeyboard();
    options.working_dir = dir_.Join("one/cwd");
    return RunFile(path_, std::move(args), options);
  }
  void SetUp() override {
    dir_.MakeDir("one");
    dir_.MakeDir("one/cwd");
    names_ = {"../EVIL1.TXT",
              "A/../../EVIL2.TXT",
              "..",
              "A/..",
              dir_.Join("EVIL3.TXT"),
              "../../EVIL4.TXT",
              "../../../EVIL5.TXT",
              "A/..B/SAFE.TXT",
              "...",
              "..X"};
  }
  std::vector<std::string> names_;
};

TEST_F(UnsafeNameTest, WithDirectoriesUnsafeNamesAreSkipped) {
  if (WindowsStubUnderTest()) GTEST_SKIP() << kWindowsNames;
  RunResult run = Extract({"-d"});
  std::string expected = Searching(path_) + "\r\n";
  for (size_t i = 0; i < 7; ++i) {
    expected += WarningText(14, "Skipping unsafe path: ") + names_[i] + "\r\n";
  }
  expected +=
      " Extracting: A/..B/SAFE.TXT  \r\n"
      " Extracting: ...  \r\n"
      " Extracting: ..X  \r\n";
  EXPECT_TRUE(Ended(run, 1, expected));
  EXPECT_EQ(ListTree(dir_.path()),
            (std::vector<std::string>{
                "one/", "one/cwd/", "one/cwd/...", "one/cwd/..X", "one/cwd/A/",
                "one/cwd/A/..B/", "one/cwd/A/..B/SAFE.TXT", "sfx"}));
  // Three levels up from the working folder is the shared scratch folder.
  EXPECT_FALSE(Exists(dir_.Join("../EVIL5.TXT")));
  unlink(dir_.Join("../EVIL5.TXT").c_str());
}

// Without -d only the last part is used, which stays in the working folder;
// ".." names a folder there and cannot be opened as a file.
TEST_F(UnsafeNameTest, WithoutDirectoriesTheLastPartStaysHere) {
  if (WindowsStubUnderTest()) GTEST_SKIP() << kWindowsNames;
  RunResult run = Extract({});
  std::string cannot = WarningText(10, "can't open: ") + "..\r\n";
  EXPECT_TRUE(Ended(run, 1,
                    Searching(path_) +
                        "\r\n"
                        " Extracting: EVIL1.TXT  \r\n"
                        " Extracting: EVIL2.TXT  \r\n" +
                        cannot + cannot +
                        " Extracting: EVIL3.TXT  \r\n"
                        " Extracting: EVIL4.TXT  \r\n"
                        " Extracting: EVIL5.TXT  \r\n"
                        " Extracting: SAFE.TXT  \r\n"
                        " Extracting: ...  \r\n"
                        " Extracting: ..X  \r\n"));
  EXPECT_EQ(
      ListTree(dir_.path()),
      (std::vector<std::string>{
          "one/", "one/cwd/", "one/cwd/...", "one/cwd/..X", "one/cwd/EVIL1.TXT",
          "one/cwd/EVIL2.TXT", "one/cwd/EVIL3.TXT", "one/cwd/EVIL4.TXT",
          "one/cwd/EVIL5.TXT", "one/cwd/SAFE.TXT", "sfx"}));
  EXPECT_EQ(ReadFile(dir_.Join("one/cwd/EVIL5.TXT")),
            "from ../../../EVIL5.TXT");
}

}  // namespace
}  // namespace e2e

// Whatever stands where an extracted file goes: a read-only file, a folder, a
// symbolic link to a file or folder outside the output folder (or to nothing
// at all), a FIFO, a file where a folder is needed. Nothing is written
// through a link and nothing blocks. The questions these raise, and the
// archive's confirmation question, are answered at a pseudo-terminal too,
// which must be left in the mode it had, also after a fatal error.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e/hostile/hostile_case.h"

namespace e2e {
namespace {

const std::string kNew = "new content";
const std::string kOld = "old content";
const std::string kPrecious = "outside the output folder";

ZipArchive NewA(const std::string& comment = "") {
  ZipArchive zip;
  zip.entries = {Stored("A.TXT", kNew)};
  zip.comment = comment;
  return zip;
}

// Beside work/: a file and a folder that the run must not touch.
void PlantOutside(const TempDir& root) {
  root.WriteFile("outside.txt", kPrecious);
  root.MakeDir("outside-dir");
}
const Node kOutsideFile = {"outside.txt", kPrecious};
const Node kOutsideDir = {"outside-dir/"};

void LinkTo(const TempDir& root, const std::string& target,
            const std::string& link = "work/A.TXT") {
  PlantOutside(root);
  ASSERT_EQ(symlink(root.Join(target).c_str(), root.Join(link).c_str()), 0);
}

void ReadOnlyA(const TempDir& root) {
  PlantOutside(root);
  root.WriteFile("work/A.TXT", kOld, 0444);
}

const std::string kQuestion = " already exists.  Overwrite (y/n)?";
std::string Asked(const std::string& path, char answer) {
  return WarningText(18, path) + kQuestion + answer + "\r\n";
}
KeyStep AnswerAt(const std::string& text, const std::string& key) {
  KeyStep step = TypeAfter(text, key);
  step.wait_for_key_read = true;
  return step;
}

const std::string kAExtracted = Extracting("A.TXT") + "\r\n";
const Node kNewA = {"work/A.TXT", kNew};
const Node kOldA = {"work/A.TXT", kOld};

INSTANTIATE_TEST_SUITE_P(
    InTheWay, HostileTest,
    ::testing::Values(
        // A file nobody may write is not replaced, not even by root.
        HostileCase{"ReadOnlyFileWithO",
                    Zip(NewA()),
                    {"-o"},
                    "\r\n" + CannotOpen("A.TXT"),
                    1,
                    {kOldA, kOutsideFile, kOutsideDir},
                    ReadOnlyA},
        HostileCase{"ReadOnlyFileAskedWithoutKeyboard",
                    Zip(NewA()),
                    {},
                    "\r\n" + Asked("A.TXT", 'n'),
                    1,
                    {kOldA, kOutsideFile, kOutsideDir},
                    ReadOnlyA,
                    Answering::kNoKeyboard},
        HostileCase{"ReadOnlyFileAnsweredYes",
                    Zip(NewA()),
                    {},
                    "\r\n" + Asked("A.TXT", 'y') + CannotOpen("A.TXT"),
                    1,
                    {kOldA, kOutsideFile, kOutsideDir},
                    ReadOnlyA,
                    Answering::kTerminal,
                    {AnswerAt(kQuestion, "y")}},
        // A folder is no existing file to ask about, and cannot be opened.
        HostileCase{"FolderInTheWay",
                    Zip(NewA()),
                    {"-d"},
                    "\r\n" + CannotOpen("A.TXT"),
                    1,
                    {{"work/A.TXT/"}, {"work/A.TXT/keep", "kept"}},
                    [](const TempDir& root) {
                      root.MakeDir("work/A.TXT");
                      root.WriteFile("work/A.TXT/keep", "kept");
                    }},
        // A link is replaced by the new file; its target stays as it was.
        LinuxOnly(kWineFollowsLinks,
                  HostileCase{"LinkToOutsideFileWithO",
                              Zip(NewA()),
                              {"-o"},
                              "\r\n" + kAExtracted,
                              0,
                              {kNewA, kOutsideFile, kOutsideDir},
                              [](const TempDir& root) {
                                LinkTo(root, "outside.txt");
                              }}),
        LinuxOnly(kWineFollowsLinks,
                  HostileCase{
                      "LinkToOutsideFileAnsweredYes",
                      Zip(NewA()),
                      {},
                      "\r\n" + Asked("A.TXT", 'y') + kAExtracted,
                      1,
                      {kNewA, kOutsideFile, kOutsideDir},
                      [](const TempDir& root) { LinkTo(root, "outside.txt"); },
                      Answering::kTerminal,
                      {AnswerAt(kQuestion, "y")}}),
        HostileCase{"LinkToOutsideFileAnsweredNo",
                    Zip(NewA()),
                    {},
                    "\r\n" + Asked("A.TXT", 'n'),
                    1,
                    {{"work/A.TXT@"}, kOutsideFile, kOutsideDir},
                    [](const TempDir& root) { LinkTo(root, "outside.txt"); },
                    Answering::kTerminal,
                    {AnswerAt(kQuestion, "n")}},
        // -n judges the file the link leads to (newer than the entry) and
        // leaves link and target alone without a word.
        HostileCase{"LinkToOutsideFileNewerOnly",
                    Zip(NewA()),
                    {"-n"},
                    "\r\n",
                    0,
                    {{"work/A.TXT@"}, kOutsideFile, kOutsideDir},
                    [](const TempDir& root) { LinkTo(root, "outside.txt"); }},
        LinuxOnly(kWineFollowsLinks,
                  HostileCase{"LinkToNothing",
                              Zip(NewA()),
                              {},
                              "\r\n" + kAExtracted,
                              0,
                              {kNewA, kOutsideFile, kOutsideDir},
                              [](const TempDir& root) {
                                LinkTo(root, "missing.txt");
                              }}),
        LinuxOnly(kWineFollowsLinks,
                  HostileCase{"LinkToOutsideFolder",
                              Zip(NewA()),
                              {},
                              "\r\n" + kAExtracted,
                              0,
                              {kNewA, kOutsideFile, kOutsideDir},
                              [](const TempDir& root) {
                                LinkTo(root, "outside-dir");
                              }}),
        // Regression: a second name of a file outside the output folder was
        // truncated in place, and the outside file took the entry's data.
        HostileCase{"HardLinkToOutsideFile",
                    Zip(NewA()),
                    {"-o"},
                    "\r\n" + kAExtracted,
                    0,
                    {kNewA, kOutsideFile, kOutsideDir},
                    [](const TempDir& root) {
                      PlantOutside(root);
                      ASSERT_EQ(link(root.Join("outside.txt").c_str(),
                                     root.Join("work/A.TXT").c_str()),
                                0);
                    }},
        // The running program cannot be opened for writing, so the entries
        // after the one of its name still come from an intact archive.
        HostileCase{
            "TheProgramItself",
            [](uint32_t base) {
              ZipArchive zip;
              zip.entries = {Stored("ONE.TXT", "one"), Stored("sfx", "gone"),
                             Stored("TWO.TXT", "two")};
              return zip.Build(base);
            },
            {"-o", "../"},
            "\r\n" + Extracting("../ONE.TXT") + "\r\n" + CannotOpen("../sfx") +
                Extracting("../TWO.TXT") + "\r\n",
            1,
            {{"ONE.TXT", "one"}, {"TWO.TXT", "two"}}},
        // Opening a FIFO for writing would wait for a reader: it is refused.
        HostileCase{"FifoInTheWay",
                    Zip(NewA()),
                    {"-o"},
                    "\r\n" + CannotOpen("A.TXT"),
                    1,
                    {{"work/A.TXT|"}},
                    [](const TempDir& root) {
                      ASSERT_EQ(mkfifo(root.Join("work/A.TXT").c_str(), 0644),
                                0);
                    }},
        HostileCase{
            "FileWhereAFolderGoes",
            [](uint32_t base) {
              ZipArchive zip;
              zip.entries = {Stored("D/A.TXT", kNew)};
              return zip.Build(base);
            },
            {"-d"},
            "\r\n" + CannotOpen("D/A.TXT"),
            1,
            {{"work/D", "plain"}},
            [](const TempDir& root) { root.WriteFile("work/D", "plain"); }}),
    [](const auto& info) { return std::string(info.param.name); });

ZipArchive Named(const std::string& name) {
  ZipArchive zip;
  zip.entries = {Stored(name, kNew)};
  return zip;
}

// A link planted at `link` (below work/) to the folder outside.
std::function<void(const TempDir&)> FolderLinkAt(const std::string& link) {
  return [link](const TempDir& root) {
    PlantOutside(root);
    const size_t slash = link.rfind('/');
    if (slash != std::string::npos)
      root.MakeDir("work/" + link.substr(0, slash));
    ASSERT_EQ(symlink(root.Join("outside-dir").c_str(),
                      root.Join("work/" + link).c_str()),
              0);
  };
}

void OldAAndOutside(const TempDir& root) {
  PlantOutside(root);
  root.WriteFile("work/A.TXT", kOld);
}

// The program's open of A.TXT for writing finds a link to the file outside
// put there at that very moment.
std::vector<std::pair<std::string, std::string>> SwapAtTheOpen(
    const std::string& kind) {
  return {{"LD_PRELOAD", VORDEX_PRELOAD_FAULTS_PATH},
          {"VORDEX_SWAP_NAME", "A.TXT"},
          {"VORDEX_SWAP_TO", "@ROOT@/outside.txt"},
          {"VORDEX_SWAP_KIND", kind}};
}

// A.TXT is there and -o replaces it, while a link to the file outside is
// swapped in at the open: the new content lands in a new A.TXT alone.
HostileCase ReplacedDespiteASwap(const char* name, const std::string& kind) {
  return {name,
          Zip(NewA()),
          {"-o"},
          "\r\n" + kAExtracted,
          0,
          {kNewA, kOutsideFile, kOutsideDir},
          OldAAndOutside,
          Answering::kEither,
          {},
          {},
          SwapAtTheOpen(kind)};
}

// Folders of the stored path are entered without following links: a link
// planted in the output folder is refused for its entry (warning 10), also
// with the folders below it still to be made. The output path the user gave
// is followed, links and all.
INSTANTIATE_TEST_SUITE_P(
    PlantedLinks, HostileTest,
    ::testing::Values(
        HostileCase{"FolderLinkInTheStoredPath",
                    Zip(Named("dirlink/x")),
                    {"-d"},
                    "\r\n" + CannotOpen("dirlink/x"),
                    1,
                    {{"work/dirlink@"}, kOutsideFile, kOutsideDir},
                    FolderLinkAt("dirlink")},
        HostileCase{
            "FolderLinkDeeperWithFoldersToMake",
            Zip(Named("a/dirlink/sub/x")),
            {"-d"},
            "\r\n" + CannotOpen("a/dirlink/sub/x"),
            1,
            {{"work/a/"}, {"work/a/dirlink@"}, kOutsideFile, kOutsideDir},
            FolderLinkAt("a/dirlink")},
        HostileCase{
            "FolderLinkInAnOutputFolder",
            Zip(Named("dirlink/x")),
            {"-d", "out/"},
            "\r\n" + CannotOpen("out/dirlink/x"),
            1,
            {{"work/out/"}, {"work/out/dirlink@"}, kOutsideFile, kOutsideDir},
            FolderLinkAt("out/dirlink")},
        HostileCase{"OutputPathThroughALink",
                    Zip(Named("sub/x")),
                    {"-d", "outlink/"},
                    "\r\n" + Extracting("outlink/sub/x") + "\r\n",
                    0,
                    {{"work/outlink@"},
                     kOutsideFile,
                     kOutsideDir,
                     {"outside-dir/sub/"},
                     {"outside-dir/sub/x", kNew}},
                    FolderLinkAt("outlink")},
        // The file is judged on the opened descriptor before it is truncated,
        // so a link swapped in after any earlier look is never written
        // through.
        ReplacedDespiteASwap("HardLinkSwappedInAtTheOpen", "hardlink"),
        ReplacedDespiteASwap("SymbolicLinkSwappedInAtTheOpen", "symlink"),
        // Where a new file is made, the name taken meanwhile fails that
        // open; the second attempt finds the link and replaces it.
        HostileCase{"HardLinkSwappedInAtTheCreate",
                    Zip(NewA()),
                    {},
                    "\r\n" + kAExtracted,
                    0,
                    {kNewA, kOutsideFile, kOutsideDir},
                    PlantOutside,
                    Answering::kEither,
                    {},
                    {},
                    SwapAtTheOpen("hardlink")}),
    [](const auto& info) { return std::string(info.param.name); });

// Two entries for the questions after a confirmation: A.TXT over a read-only
// file, B.TXT over a link to a file outside.
ZipArchive Confirmed(const std::string& comment) {
  ZipArchive zip = NewA(comment);
  zip.entries.push_back(Stored("B.TXT", "b"));
  return zip;
}
void ReadOnlyAndLink(const TempDir& root) {
  ReadOnlyA(root);
  ASSERT_EQ(symlink(root.Join("outside.txt").c_str(),
                    root.Join("work/B.TXT").c_str()),
            0);
}

INSTANTIATE_TEST_SUITE_P(
    Confirmation, HostileTest,
    ::testing::Values(
        LinuxOnly(kWineFollowsLinks,
                  HostileCase{
                      "AnsweredYesThenEveryQuestion",
                      Zip(Confirmed("Go?\x13")),
                      {},
                      " - Go?" + kConfirmQuestion + "y\r\n\r\n" +
                          Asked("A.TXT", 'y') + CannotOpen("A.TXT") +
                          Asked("B.TXT", 'y') + Extracting("B.TXT") + "\r\n",
                      1,
                      {kOldA, {"work/B.TXT", "b"}, kOutsideFile, kOutsideDir},
                      ReadOnlyAndLink,
                      Answering::kTerminal,
                      {AnswerAt(kConfirmQuestion, "y"),
                       AnswerAt(kQuestion, "y"), AnswerAt(kQuestion, "y")}}),
        HostileCase{"AnsweredNoWritesNothing",
                    Zip(Confirmed("\x13")),
                    {},
                    " - " + kConfirmQuestion + "n\r\n",
                    12,
                    {{"work/A.TXT@"}, kOutsideFile, kOutsideDir},
                    [](const TempDir& root) { LinkTo(root, "outside.txt"); },
                    Answering::kTerminal,
                    {AnswerAt(kConfirmQuestion, "N")}},
        // The run ends with a fatal error right after the question.
        HostileCase{
            "AnsweredYesThenNoDirectory",
            [](uint32_t base) {
              ZipArchive zip = NewA("Go?\x13");
              zip.central_directory_offset = 0xFFFFFFFFu;
              return zip.Build(base);
            },
            {},
            " - Go?" + kConfirmQuestion + "y\r\n\r\n" + DamagedArchive(51),
            51,
            {},
            nullptr,
            Answering::kTerminal,
            {AnswerAt(kConfirmQuestion, "Y")}},
        // No question while testing, so nothing waits even on a terminal.
        HostileCase{"NotAskedWhenTesting",
                    Zip(Confirmed("Go?\x13")),
                    {"-t"},
                    " - Go?\r\n" + TestingLine("A.TXT") + TestingLine("B.TXT"),
                    0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e

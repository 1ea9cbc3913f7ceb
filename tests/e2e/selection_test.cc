// File selection through the real binary: specifications on the command line
// and in list files, matched against the stored names. Test mode shows which
// entries were selected, one "Testing:" line each, in directory order.
#include <string>
#include <utility>
#include <vector>

#include "e2e/e2e_test_util.h"

namespace e2e {
namespace {

// Directory order of the test archive.
const std::vector<std::string> kNames = {
    "README.TXT", "readme.txt", "NOTES", "B.DOC", "DIR/X.DOC", "DIR/SUB/A.TXT"};

ZipArchive NamesArchive() {
  ZipArchive archive;
  for (const std::string& name : kNames) {
    archive.entries.push_back(Stored(name, "content of " + name + "\r\n"));
  }
  return archive;
}

struct SelectionCase {
  const char* name;
  std::vector<std::string> args;  // "-t" is put in front
  std::vector<std::pair<std::string, std::string>> files;  // list files
  std::vector<std::string> folders;  // made in the working folder first
  std::vector<std::string> selected;
  size_t width = 12;
};
void PrintTo(const SelectionCase& c, std::ostream* os) { *os << c.name; }

class SelectionTest : public SelfExtractorTest,
                      public ::testing::WithParamInterface<SelectionCase> {};

TEST_P(SelectionTest, TestsExactlyTheSelectedEntries) {
  const SelectionCase& param = GetParam();
  for (const std::string& folder : param.folders) dir_.MakeDir(folder);
  for (const auto& file : param.files) dir_.WriteFile(file.first, file.second);
  std::vector<std::string> args = {"-t"};
  args.insert(args.end(), param.args.begin(), param.args.end());
  RunResult run = RunArchive(NamesArchive(), args);
  std::string expected = Searching(path_) + "\r\n";
  for (const std::string& name : param.selected) {
    expected += TestingLine(name, param.width);
  }
  EXPECT_TRUE(Ended(run, 0, expected));
}

// Blank and TAB-only lines are skipped and blanks trimmed; a backslash turns
// into '/'; Ctrl-Z and byte 255 end a line, and end the list only where a
// line would begin; names are matched after folding to upper case.
const std::string kRichList =
    "\r\n  dir\\*.doc\t \r\n\t\r\n\r\n"
    "notes\x1a"
    "B.DOC\xff"
    "readme.txt\r\n"
    "\x1a"
    "DIR/SUB/A.TXT\r\n";

INSTANTIATE_TEST_SUITE_P(
    Specifications, SelectionTest,
    ::testing::Values(
        SelectionCase{"DefaultSelectsAll", {}, {}, {}, kNames},
        SelectionCase{"MatchedWithoutRegardToCase",
                      {"readme.txt"},
                      {},
                      {},
                      {"README.TXT", "readme.txt"}},
        SelectionCase{"StarTakesFolders",
                      {"*.txt"},
                      {},
                      {},
                      {"README.TXT", "readme.txt", "DIR/SUB/A.TXT"}},
        SelectionCase{
            "StarAloneTakesNamesWithoutDot", {"*"}, {}, {}, {"NOTES"}},
        SelectionCase{
            "NameWithoutFolderMissesFolderEntries", {"X.DOC"}, {}, {}, {}},
        SelectionCase{"FolderPattern",
                      {"dir/*.*"},
                      {},
                      {},
                      {"DIR/X.DOC", "DIR/SUB/A.TXT"}},
        SelectionCase{
            "BackslashBecomesSlash", {"DIR\\*.DOC"}, {}, {}, {"DIR/X.DOC"}},
        SelectionCase{"AnySpecificationSelects",
                      {"b.doc", "notes"},
                      {},
                      {},
                      {"NOTES", "B.DOC"}},
        SelectionCase{
            "ListFile",
            {"@sel.lst"},
            {{"sel.lst", kRichList}},
            {},
            {"README.TXT", "readme.txt", "NOTES", "B.DOC", "DIR/X.DOC"}},
        SelectionCase{"ByteFFWhereALineBeginsEndsTheList",
                      {"@sel.lst"},
                      {{"sel.lst",
                        "notes\r\n\xff"
                        "b.doc\r\n"}},
                      {},
                      {"NOTES"}},
        SelectionCase{"ListFileAndArgument",
                      {"@sel.lst", "b.doc"},
                      {{"sel.lst", "notes\n"}},
                      {},
                      {"NOTES", "B.DOC"}},
        SelectionCase{"ListFileNamedWithBackslash",
                      {"@lists\\sel.lst"},
                      {{"lists/sel.lst", "notes"}},
                      {"lists"},
                      {"NOTES"}},
        SelectionCase{"EmptyListFileAddsNothing",
                      {"@sel.lst"},
                      {{"sel.lst", ""}},
                      {},
                      kNames},
        // An output path is not a specification, so the default still holds.
        SelectionCase{"ListFileWithOnlyAnOutputPath",
                      {"@sel.lst"},
                      {{"sel.lst", "out/\r\n"}},
                      {},
                      kNames},
        // A list-file line is never an option; one that starts with '/' is
        // an output path.
        SelectionCase{"ListFileLineWithLeadingSlash",
                      {"@sel.lst"},
                      {{"sel.lst", "/x\r\n"}},
                      {},
                      kNames},
        SelectionCase{"ListFileLineWithDash",
                      {"@sel.lst"},
                      {{"sel.lst", "-notes\r\n"}},
                      {},
                      {}},
        SelectionCase{
            "ExistingFolderIsAnOutputPath", {"work"}, {}, {"work"}, kNames},
        SelectionCase{"MissingFolderIsASpecification", {"work"}, {}, {}, {}},
        SelectionCase{"ColonMakesAnOutputPath", {"c:notes"}, {}, {}, kNames},
        SelectionCase{
            "LeadingBackslashMakesAnOutputPath", {"\\TEMP"}, {}, {}, kNames},
        SelectionCase{
            "CreateDirectoriesWidensTheColumn", {"-d"}, {}, {}, kNames, 40}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e

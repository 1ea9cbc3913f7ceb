// The table-driven extraction test: each table (modes, headers, paths,
// existing files) instantiates it with its own cases.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e/extract/extract_test_util.h"

namespace e2e {
namespace {

std::string Joined(const std::vector<std::string>& paths) {
  std::string text;
  for (const std::string& path : paths) text += "  " + Printable(path) + "\n";
  return text;
}

}  // namespace

// GoogleTest finds this function by its signature and uses it to print the parameter; without it a
// failure would show the raw bytes of the struct.
void PrintTo(const ExtractionCase& c, std::ostream* os) { *os << c.name; }

TEST_P(ExtractionCaseTest, PrintsAndLeavesExactly) {
  const ExtractionCase& param = GetParam();
  if (param.linux_only && WindowsStubUnderTest()) {
    GTEST_SKIP() << param.linux_only;
  }
  // Must come before the run, which has to find the old files, links and folders in place.
  if (param.setup) param.setup(dir_);
  ZipArchive archive;
  archive.entries = param.entries;
  RunOptions options = NoKeyboard();
  if (!param.keys.empty()) {
    options.keyboard = Keyboard::kTerminal;
    options.keys = param.keys;
  }
  RunResult run = RunArchive(archive, param.args, options);
  if (!param.keys.empty()) {
    ASSERT_TRUE(run.terminal_available) << "no pseudo-terminal could be made";
    // Fewer steps than keys means that an expected question never came or was not waiting for a
    // key.
    EXPECT_EQ(run.steps_done, param.keys.size()) << run.Describe();
  }
  EXPECT_TRUE(Ended(run, param.exit_code,
                    Searching(path_) + WithArchivePath(param.shown, path_)));

  // The program itself lies in the same folder. The vectors are compared by position, so files and
  // others are merged and sorted, for example "A.TXT/" before "sfx". Anything left over or missing
  // fails here.
  std::vector<std::string> expected = {"sfx"};
  for (const FileState& file : param.files) expected.push_back(file.path);
  for (const std::string& other : param.others) expected.push_back(other);
  std::sort(expected.begin(), expected.end());
  std::vector<std::string> found = ListTree(dir_.path());
  EXPECT_EQ(found, expected) << "the folder holds\n"
                             << Joined(found) << "instead of\n"
                             << Joined(expected);
  for (const FileState& file : param.files) {
    std::string path = dir_.Join(file.path);
    EXPECT_TRUE(HasFile(path, file.content, file.mode));
    // Files the run must leave alone are exempt, since their time comes from the setup.
    if (file.stamped) {
      EXPECT_EQ(ModificationTime(path), DefaultStamp()) << file.path;
    }
  }
}

}  // namespace e2e

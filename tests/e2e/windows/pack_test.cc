// vordex-pack --target windows: the file it writes is vordex.exe with the
// archive behind it. It passes the stub's own test under Wine, unzip and
// 7zz, and extracts there to the input bytes, with the read-only attribute
// where nobody may write; names beyond ASCII come out under their characters.
#include <algorithm>
#include <string>
#include <vector>

#include "e2e/pack/pack_test_util.h"
#include "e2e/windows/windows_test_util.h"

namespace pack_e2e {
namespace {

using WindowsPackTest = PackTest;

TEST_F(WindowsPackTest, WindowsSelfExtractingFileRunsThere) {
  Put("in/notes.txt", Text(30000, 1));
  Put("in/data/random.bin", Random(20000, 2));
  Put("in/data/locked.txt", "read only\r\n", 0444);
  ASSERT_TRUE(Quiet(
      Pack({"-q", "--target", "windows", "-o", "setup.exe", "-r", "in"})));
  std::string bytes = ReadFile(dir_.Join("setup.exe"));
  EXPECT_EQ(bytes.substr(0, StubSize()), StubBytes());
  for (const ListedEntry& entry : ListEntries(bytes)) {
    // Entries of the stub's own system, whose attribute word it applies.
    EXPECT_EQ(entry.version_made_by >> 8, 0) << entry.name;
    EXPECT_EQ(entry.external_attributes,
              entry.name == "in/data/locked.txt" ? 0x21u : 0x20u)
        << entry.name;
  }
  Verify("setup.exe", "in", "in/");

  dir_.MakeDir("there");
  RunResult run = RunProgram(dir_.Join("setup.exe"), {"-d", "there/"});
  EXPECT_TRUE(run.exited && run.exit_code == 0) << run.Describe();
  for (const char* file :
       {"in/notes.txt", "in/data/random.bin", "in/data/locked.txt"}) {
    EXPECT_EQ(ReadFile(dir_.Join(std::string("there/") + file)),
              ReadFile(dir_.Join(file)))
        << file;
  }
  EXPECT_EQ(e2e::Attributes(dir_.path(), "there/in/data/locked.txt"), "0021");
  EXPECT_EQ(e2e::Attributes(dir_.path(), "there/in/notes.txt"), "0020");
}

// Names beyond ASCII are stored as UTF-8, marked so, and come out under the
// same characters there, folders included.
TEST_F(WindowsPackTest, NamesBeyondAsciiComeOutUnderTheirCharacters) {
  const std::string kDeja = "in/d\xc3\xa9j\xc3\xa0/";
  const std::string kCafe = "caf\xc3\xa9.txt";
  Put("in/" + kCafe, "caf\xc3\xa9\r\n");
  Put(kDeja + "\xe8\xa1\xa8.txt", "hy\xc5\x8d\r\n");
  Put("in/plain.txt", "plain\r\n");
  ASSERT_TRUE(Quiet(
      Pack({"-q", "--target", "windows", "-o", "setup.exe", "-r", "in"})));
  for (const ListedEntry& entry :
       ListEntries(ReadFile(dir_.Join("setup.exe")))) {
    const bool ascii = std::all_of(
        entry.name.begin(), entry.name.end(),
        [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    EXPECT_EQ(entry.flags & 0x0800, ascii ? 0 : 0x0800) << entry.name;
  }

  dir_.MakeDir("there");
  RunOptions options;
  options.args = {"-d", "there/"};
  options.working_dir = dir_.path();
  options.keyboard = Keyboard::kNone;
  // Wine names Linux files in the locale's encoding.
  options.env = {{"LC_ALL", "C.UTF-8"}};
  RunResult run = test_support::Run(dir_.Join("setup.exe"), options);
  EXPECT_TRUE(run.exited && run.exit_code == 0) << run.Describe();
  std::vector<std::string> expected = {"in/"};
  for (const std::string& file : ListTree(dir_.Join("in"))) {
    expected.push_back("in/" + file);
  }
  ASSERT_EQ(ListTree(dir_.Join("there")), expected);
  for (const std::string& file : expected) {
    if (file.back() == '/') continue;
    EXPECT_EQ(ReadFile(dir_.Join("there/" + file)), ReadFile(dir_.Join(file)))
        << file;
  }
}

}  // namespace
}  // namespace pack_e2e

// How many times, with which attribute word and after which folders an output
// file is created: the two attempts with the word masked for the second, the
// extra open after making the folders with -d, and the warning when every
// attempt fails.
#include "extract/output_target.h"

#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/run_settings.h"
#include "extract/output_sink.h"
#include "support/fault_platform.h"
#include "support/runner.h"
#include "support/temp_dir.h"

namespace extract {
namespace {

constexpr platform::Handle kCapturedConsole = 1000;

// Records every create with its attribute word, and can refuse the words
// that hold the volume-label or directory bit, as the original system did.
// Also records how each call that names a file was told to read the stored
// part of its path.
class CreatePlatform : public test_support::FaultPlatform {
 public:
  platform::Handle CreateOutput(const char* path, size_t stored_from,
                                platform::NameEncoding encoding,
                                uint16_t attributes,
                                uint16_t unix_permissions) override {
    creates.emplace_back(path, attributes);
    Note("create", path, stored_from, encoding);
    if (refuse_label_and_directory && (attributes & 0x18) != 0) {
      return platform::kNoHandle;
    }
    return FaultPlatform::CreateOutput(path, stored_from, encoding, attributes,
                                       unix_permissions);
  }
  bool MakeDirectory(const char* path, size_t stored_from,
                     platform::NameEncoding encoding) override {
    Note("folder", path, stored_from, encoding);
    return FaultPlatform::MakeDirectory(path, stored_from, encoding);
  }
  bool RefusesName(const char* name, platform::NameEncoding encoding) override {
    Note("refuses", name, 0, encoding);
    return FaultPlatform::RefusesName(name, encoding);
  }
  bool FindFile(const char* path, size_t stored_from,
                platform::NameEncoding encoding, uint16_t* fat_date,
                uint16_t* fat_time) override {
    Note("find", path, stored_from, encoding);
    return FaultPlatform::FindFile(path, stored_from, encoding, fat_date,
                                   fat_time);
  }
  bool refuse_label_and_directory = false;
  std::vector<std::pair<std::string, uint16_t>> creates;
  // "call stored-part encoding", the stored part cut from the path.
  std::vector<std::string> named;

 private:
  void Note(const char* call, const char* path, size_t stored_from,
            platform::NameEncoding encoding) {
    if (strlen(path) <= stored_from) return;  // a folder of the user's path
    named.push_back(
        std::string(call) + " " + (path + stored_from) + " " +
        (encoding == platform::NameEncoding::kUtf8 ? "utf-8" : "code page"));
  }
};

// An entry record followed by its name, as the central directory keeps it.
std::vector<uint8_t> Record(const std::string& name, uint16_t made_by,
                            uint16_t attributes, uint16_t flags = 0) {
  zip::EntryRecord fields;
  memset(&fields, 0, sizeof fields);
  fields.flags = flags;
  fields.versionMadeBy = made_by;
  fields.versionNeeded = 10;
  fields.nameLength = static_cast<uint16_t>(name.size());
  fields.externalAttributes = attributes;
  std::vector<uint8_t> bytes(sizeof fields + name.size());
  memcpy(bytes.data(), &fields, sizeof fields);
  memcpy(bytes.data() + sizeof fields, name.data(), name.size());
  return bytes;
}

struct CreateCase {
  const char* name;
  std::string stored;
  uint16_t made_by;
  uint16_t attributes;
  bool directories;  // -d
  bool refuse;       // the system refuses label and directory bits
  // The creates made, with the word each one passed; "" for the output path.
  std::vector<std::pair<std::string, uint16_t>> creates;
  bool opened;
};

class CreateTest : public ::testing::TestWithParam<CreateCase> {
 protected:
  void SetUp() override {
    console::internal::ResetSettings();
    console::ConsoleHandle = kCapturedConsole;
    console::OverwriteExisting = true;  // no existing-file check
    platform_.CaptureWritesTo(kCapturedConsole);
    base_ = dir_.path() + "/";
    ASSERT_TRUE(console::OutputPath.Assign(base_.c_str(), base_.size()));
  }
  void TearDown() override {
    platform_.Close(OutputFile.handle);
    OutputFile.handle = platform::kNoHandle;
    console::internal::ResetSettings();
  }

  test_support::TempDir dir_;
  CreatePlatform platform_;
  std::string base_;
};

TEST_P(CreateTest, AttemptsAndAttributeWords) {
  const CreateCase& c = GetParam();
  console::CreateDirectories = c.directories;
  platform_.refuse_label_and_directory = c.refuse;
  std::vector<uint8_t> record = Record(c.stored, c.made_by, c.attributes);
  bool opened =
      OpenOutput(*reinterpret_cast<const zip::EntryRecord*>(record.data()));
  EXPECT_EQ(opened, c.opened);
  std::vector<std::pair<std::string, uint16_t>> expected;
  for (const auto& create : c.creates) {
    expected.emplace_back(base_ + create.first, create.second);
  }
  EXPECT_EQ(platform_.creates, expected);
  console::WriteOut();
  std::string shown = platform_.Captured();
  if (c.opened) {
    EXPECT_EQ(shown, "");
  } else {
    EXPECT_EQ(test_support::Printable(shown),
              test_support::Printable("VORDEX: (W10) Warning! can't open: " +
                                      expected.back().first + "\r\n"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Creates, CreateTest,
    ::testing::Values(
        CreateCase{"OneAttemptWhenItWorks",
                   "A.TXT",
                   0x000B,
                   0x21,
                   false,
                   false,
                   {{"A.TXT", 0x21}},
                   true},
        // Another host: the archive bit alone, whatever the word says.
        CreateCase{"OtherHostGetsTheArchiveBit",
                   "A.TXT",
                   0x0314,
                   0x18,
                   false,
                   true,
                   {{"A.TXT", 0x20}},
                   true},
        CreateCase{"SecondAttemptDropsTheDirectoryBit",
                   "A.TXT",
                   0x000B,
                   0x31,
                   false,
                   true,
                   {{"A.TXT", 0x31}, {"A.TXT", 0x21}},
                   true},
        CreateCase{"SecondAttemptDropsTheLabelAndHighBits",
                   "A.TXT",
                   0x000B,
                   0xFF0B,
                   false,
                   true,
                   {{"A.TXT", 0xFF0B}, {"A.TXT", 0x03}},
                   true},
        // With -d each failed open makes the folders and tries once more.
        CreateCase{
            "WithDirectoriesEachAttemptOpensTwice",
            "DOCS/A.TXT",
            0x000B,
            0x30,
            true,
            true,
            {{"DOCS/A.TXT", 0x30}, {"DOCS/A.TXT", 0x30}, {"DOCS/A.TXT", 0x20}},
            true},
        CreateCase{"DirectoryEntryFailsBothAttempts",
                   "DOCS/",
                   0x000B,
                   0x10,
                   false,
                   false,
                   {{"", 0x10}, {"", 0x00}},
                   false},
        CreateCase{"DirectoryEntryWithDirectoriesFailsFourOpens",
                   "DOCS/",
                   0x000B,
                   0x10,
                   true,
                   false,
                   {{"DOCS/", 0x10},
                    {"DOCS/", 0x10},
                    {"DOCS/", 0x00},
                    {"DOCS/", 0x00}},
                   false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CreateTest, DirectoriesAreMadeOutermostFirstFromTheOutputPath) {
  // The output path's own missing levels are made as well.
  std::string out = base_ + "out/deep/";
  ASSERT_TRUE(console::OutputPath.Assign(out.c_str(), out.size()));
  console::CreateDirectories = true;
  std::vector<uint8_t> record = Record("DOCS/A/B.TXT", 0x000B, 0x20);
  ASSERT_TRUE(
      OpenOutput(*reinterpret_cast<const zip::EntryRecord*>(record.data())));
  struct stat info;
  for (const char* folder :
       {"out", "out/deep", "out/deep/DOCS", "out/deep/DOCS/A"}) {
    EXPECT_EQ(stat((base_ + folder).c_str(), &info), 0) << folder;
    EXPECT_TRUE(S_ISDIR(info.st_mode)) << folder;
  }
  EXPECT_EQ(std::string(OutputFile.path.c_str()), out + "DOCS/A/B.TXT");
}

// The system is told, on every call that names the file or its folders, where
// the stored part of the path begins and whether the archive marks it as
// UTF-8; it is the same bytes either way.
TEST_F(CreateTest, EveryCallIsToldTheStoredNamesEncoding) {
  console::CreateDirectories = true;
  console::OverwriteExisting = false;  // the existing-file check too
  for (uint16_t flags : {0x0800, 0x0000, 0x0806}) {
    platform_.named.clear();
    // A folder of its own for each case: none is there before.
    const std::string folder = "d\xc3\xa9j\xc3\xa0" + std::to_string(flags);
    const std::string name = folder + "/caf\xc3\xa9.txt";
    std::vector<uint8_t> record = Record(name, 0x0314, 0, flags);
    ASSERT_TRUE(
        OpenOutput(*reinterpret_cast<const zip::EntryRecord*>(record.data())))
        << flags;
    const std::string as = (flags & 0x0800) ? " utf-8" : " code page";
    EXPECT_EQ(
        platform_.named,
        (std::vector<std::string>{
            "refuses " + name + as, "find " + name + as, "create " + name + as,
            "folder " + folder + as, "create " + name + as}))
        << flags;
    EXPECT_EQ(OutputFile.stored_from, base_.size());
    platform_.Close(OutputFile.handle);
    OutputFile.handle = platform::kNoHandle;
  }
}

}  // namespace
}  // namespace extract

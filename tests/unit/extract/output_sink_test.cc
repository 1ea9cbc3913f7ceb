// The output sink on its own: the percentage of the More prompt, where each
// run mode sends a block (and that the CRC-32 sees every block in every mode),
// and a short write, which ends an extraction as a full disk but is ignored on
// the console or a printer.
#include "extract/output_sink.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "console/run_settings.h"
#include "support/fault_platform.h"
#include "support/runner.h"
#include "support/temp_dir.h"
#include "support/zip_writer.h"
#include "zip/crc32.h"

namespace extract {
namespace {

using test_support::FaultPlatform;
using test_support::Printable;
using test_support::ReadFile;
using test_support::TempDir;

constexpr platform::Handle kCapturedConsole = 1000;

class OutputSinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zip::BuildCrcTable();
    console::internal::ResetSettings();
    console::ConsoleHandle = kCapturedConsole;
    platform_.CaptureWritesTo(kCapturedConsole);
    RunningCrc = zip::kCrcPreset;
    PageLines = 2;
    PageColumn = 0;
    BytesShown = 0;
    SkipFile = false;
  }
  void TearDown() override {
    if (OutputFile.handle != platform::kNoHandle) close(OutputFile.handle);
    OutputFile.handle = platform::kNoHandle;
    console::internal::ResetSettings();
  }

  // A real file as the current output.
  std::string OpenFileOutput(const std::string& name) {
    std::string path = dir_.Join(name);
    OutputFile.handle = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_GE(OutputFile.handle, 0);
    EXPECT_TRUE(OutputFile.path.Assign(path.c_str(), path.size()));
    return path;
  }

  std::string Console() const {
    console::WriteOut();
    return platform_.Captured();
  }

  FaultPlatform platform_;
  TempDir dir_;
};

TEST_F(OutputSinkTest, PercentIsTheShareShownRoundedUp) {
  struct {
    uint32_t total;
    uint32_t remaining;
    const char* shown;
  } cases[] = {
      {100, 95, " 5%"},
      {100, 58, "42%"},
      {100, 0, "100%"},
      {1000, 500, "50%"},
      {3, 2, "34%"},        // a third shown: 33.3% counts as 34
      {1000, 1, "100%"},    // within the last hundredth
      {1000, 1000, " 0%"},  // nothing shown yet
      {0, 0, " 0%"},
      {0, 12345, " 0%"},
      // Totals whose hundredfold does not fit 32 bits.
      {4000000000u, 2000000000u, "50%"},
      {4000000000u, 3960000000u, " 1%"},
  };
  for (const auto& c : cases) {
    size_t before = Console().size();
    ShowPercent(c.total, c.remaining);
    EXPECT_EQ(Console().substr(before), c.shown)
        << c.total << " total, " << c.remaining << " remaining";
  }
}

TEST_F(OutputSinkTest, EveryModeFoldsTheBlockIntoTheCrc) {
  const std::string block = "abc";
  struct {
    console::Mode mode;
    bool paging;
    const char* to_file;
    const char* to_console;
  } cases[] = {
      {console::Mode::kExtract, false, "abc", ""},
      {console::Mode::kTest, false, "", ""},  // nothing, anywhere
      {console::Mode::kTest, true, "", ""},   // paging does not show tests
      {console::Mode::kConsole, false, "abc", ""},
      {console::Mode::kPrinter, false, "abc", ""},
      // -cm shows the blocks of any mode but Test on the console.
      {console::Mode::kPrinter, true, "", "abc"},
      {console::Mode::kExtract, true, "", "abc"},
  };
  for (const auto& c : cases) {
    console::RunMode = c.mode;
    console::MorePaging = c.paging;
    OutputTotal = 3;
    RunningCrc = zip::kCrcPreset;
    std::string path = OpenFileOutput("out");
    size_t before = Console().size();
    WriteOutput(reinterpret_cast<const uint8_t*>(block.data()), block.size());
    EXPECT_EQ(RunningCrc, 0xCADBBE3Du) << static_cast<int>(c.mode);
    EXPECT_EQ(ReadFile(path), c.to_file) << static_cast<int>(c.mode);
    EXPECT_EQ(Console().substr(before), c.to_console)
        << static_cast<int>(c.mode);
    close(OutputFile.handle);
    OutputFile.handle = platform::kNoHandle;
  }
}

TEST_F(OutputSinkTest, EmptyBlockChangesNothingAndWritesNothing) {
  OpenFileOutput("out");
  int writes = platform_.write_count();
  const uint8_t none[1] = {0};
  WriteOutput(none, 0);
  EXPECT_EQ(RunningCrc, zip::kCrcPreset);
  EXPECT_EQ(platform_.write_count(), writes);
  console::MorePaging = true;
  WriteOutput(none, 0);
  EXPECT_EQ(BytesShown, 0u);
  EXPECT_EQ(platform_.write_count(), writes);
}

TEST_F(OutputSinkTest, ShortWriteIsIgnoredOnConsoleAndPrinter) {
  const std::string block = "0123456789";
  for (console::Mode mode :
       {console::Mode::kConsole, console::Mode::kPrinter}) {
    console::RunMode = mode;
    RunningCrc = zip::kCrcPreset;
    std::string path = OpenFileOutput("device");
    platform_.ShortenWritesTo(OutputFile.handle, 3);
    WriteOutput(reinterpret_cast<const uint8_t*>(block.data()), block.size());
    WriteOutput(reinterpret_cast<const uint8_t*>(block.data()), block.size());
    // The run goes on; the CRC-32 has seen both blocks whole.
    EXPECT_EQ(ReadFile(path), "012012");
    EXPECT_EQ(~RunningCrc, test_support::Crc32(block + block));
    EXPECT_EQ(Console(), "");
    platform_.ShortenWritesTo(OutputFile.handle, UINT32_MAX);
    close(OutputFile.handle);
    OutputFile.handle = platform::kNoHandle;
  }
}

// Logs closes and deletes into a file, so that a death test's parent can see
// what its child did, and in which order.
class LoggingPlatform : public FaultPlatform {
 public:
  explicit LoggingPlatform(const std::string& log_path)
      : log_(open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND,
                  0644)) {}
  ~LoggingPlatform() { close(log_); }
  void Close(platform::Handle handle) override {
    Log("close " + std::to_string(handle));
    FaultPlatform::Close(handle);
  }
  bool Delete(const char* path, size_t stored_from,
              platform::NameEncoding encoding) override {
    Log(std::string("delete ") + path);
    return FaultPlatform::Delete(path, stored_from, encoding);
  }

 private:
  void Log(const std::string& line) {
    std::string text = line + "\n";
    (void)!write(log_, text.data(), text.size());
  }
  int log_;
};

class ShortWriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zip::BuildCrcTable();
    console::internal::ResetSettings();
    console_path_ = dir_.Join("console");
    log_path_ = dir_.Join("log");
  }
  void TearDown() override { console::internal::ResetSettings(); }

  // Runs WriteOutput in a child that must end with code 50, its console in a
  // file; `keep` bytes of the block get written.
  void WriteUntilFull(platform::Handle handle, const std::string& path,
                      uint32_t keep) {
    EXPECT_EXIT(
        {
          LoggingPlatform logging(log_path_);
          console::ConsoleHandle =
              open(console_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
          platform::Handle output = handle;
          if (output == kOpenHere) {
            output = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
          }
          OutputFile.handle = output;
          (void)OutputFile.path.Assign(path.c_str(), path.size());
          logging.ShortenWritesTo(output, keep);
          std::string block(4096, 'd');
          WriteOutput(reinterpret_cast<const uint8_t*>(block.data()),
                      block.size());
          _exit(0);  // not reached when the disk is full
        },
        ::testing::ExitedWithCode(50), "");
  }
  static constexpr platform::Handle kOpenHere = -100;

  TempDir dir_;
  std::string console_path_;
  std::string log_path_;
};

TEST_F(ShortWriteTest, ShortOrFailedWriteClosesDeletesAndEnds) {
  for (uint32_t keep : {0u, 1u, 4095u}) {
    std::string path = dir_.Join("partial.dat");
    WriteUntilFull(kOpenHere, path, keep);
    EXPECT_FALSE(test_support::Exists(path)) << keep;
    EXPECT_EQ(Printable(ReadFile(console_path_)),
              Printable("\r\nVORDEX: (E50) Disk Full, file: " + path + "\r\n"));
    std::string log = ReadFile(log_path_);
    // The handle is closed before the file is deleted.
    EXPECT_EQ(log.substr(0, 6), "close ") << log;
    EXPECT_NE(log.find("\ndelete " + path + "\n"), std::string::npos) << log;
  }
}

// Without a handle of its own there is nothing to close, and a file of that
// name is not this run's to delete.
TEST_F(ShortWriteTest, WithoutAHandleNothingIsDeleted) {
  std::string path = dir_.WriteFile("someone-elses.dat", "keep");
  WriteUntilFull(platform::kNoHandle, path, 0);
  EXPECT_EQ(ReadFile(path), "keep");
  EXPECT_EQ(ReadFile(log_path_), "");
  EXPECT_EQ(Printable(ReadFile(console_path_)),
            Printable("\r\nVORDEX: (E50) Disk Full, file: " + path + "\r\n"));
}

}  // namespace
}  // namespace extract

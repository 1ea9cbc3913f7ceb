// Printer mode through the platform seam: the device named by -p is opened
// anew for every entry, gets the data and, unless the mode is binary, a form
// feed and carriage return after each file, and is closed again; the console
// shows "<to printer>" and the CRC verdict.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "archive/central_directory.h"
#include "archive/end_record.h"
#include "console/console.h"
#include "console/run_settings.h"
#include "extract/entry_spans.h"
#include "extract/extract_entry.h"
#include "support/fault_platform.h"
#include "support/runner.h"
#include "support/temp_dir.h"
#include "support/zip_writer.h"
#include "zip/crc32.h"

namespace extract {
namespace {

using test_support::Printable;
using test_support::ReadFile;
using test_support::Stored;
using test_support::TempDir;
using test_support::ZipArchive;
using test_support::ZipEntry;

constexpr platform::Handle kCapturedConsole = 1000;

// Every device open lands in one file, appended to, so that the file shows
// what each entry sent in order.
class PrinterPlatform : public test_support::FaultPlatform {
 public:
  explicit PrinterPlatform(const std::string& device_file)
      : device_file_(device_file) {}
  platform::Handle OpenDevice(const char* name) override {
    opened.push_back(name);
    if (absent) return platform::kNoHandle;
    int fd = open(device_file_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    open_handles.push_back(fd);
    return fd;
  }
  void Close(platform::Handle handle) override {
    closed.push_back(handle);
    FaultPlatform::Close(handle);
  }
  bool absent = false;
  std::vector<std::string> opened;
  std::vector<platform::Handle> open_handles;
  std::vector<platform::Handle> closed;

 private:
  std::string device_file_;
};

class PrinterTest : public ::testing::Test {
 protected:
  PrinterTest() : platform_(dir_.Join("device")) {}

  void SetUp() override {
    zip::BuildCrcTable();
    console::internal::ResetSettings();
    console::ConsoleHandle = kCapturedConsole;
    console::RunMode = console::Mode::kPrinter;
    platform_.CaptureWritesTo(kCapturedConsole);
    InputBuffer = input_;
    OutputWindow = window_;
    WorkBufferSize = sizeof window_;
  }
  void TearDown() override {
    ForgetArchive();
    console::internal::ResetSettings();
  }
  void ForgetArchive() {
    archive::CloseArchive();
    archive::internal::ResetArchive();
    internal::ForgetSpans();
  }

  // Loads the archive and runs the driver on each of its entries.
  void ExtractAll(const ZipArchive& archive) {
    std::string path = dir_.WriteFile("archive.zip", archive.Build(0));
    archive::ArchiveHandle = platform::Os().OpenExisting(path.c_str());
    ASSERT_NE(archive::ArchiveHandle, platform::kNoHandle);
    archive::ArchivePosition = 0;
    archive::FindEndRecord(archive::Seek(0, platform::SeekOrigin::kEnd));
    archive::LoadCentralDirectory(archive::TheEndRecord);
    console::WriteOut();
    console_before_ = platform_.Captured().size();
    for (uint16_t i = 0; i < archive::EntryCount; ++i) {
      ExtractEntry(*archive::EntryTable[i]);
    }
  }
  std::string Console() const {
    console::WriteOut();
    return Printable(platform_.Captured().substr(console_before_));
  }
  std::string Device() const { return ReadFile(dir_.Join("device")); }

  TempDir dir_;
  PrinterPlatform platform_;
  size_t console_before_ = 0;
  uint8_t input_[4096 + kStoredExtra];
  uint8_t window_[4096];
};

ZipArchive TwoFiles() {
  ZipArchive archive;
  // Longer than a work buffer, so that it goes out in several writes.
  archive.entries = {Stored("LONG.TXT", std::string(10000, 'p') + "\r\n"),
                     Stored("B.TXT", "bee\n")};
  return archive;
}

TEST_F(PrinterTest, EachFileEndsWithAPageFeedUnlessBinary) {
  struct {
    uint16_t mode;  // -p, -pa, -pb
    std::string device;
  } cases[] = {
      {0, std::string(10000, 'p') + "\r\n\f\rbee\n\f\r"},
      {1, std::string(10000, 'p') + "\r\n\f\rbee\n\f\r"},
      {2, std::string(10000, 'p') + "\r\nbee\n"},
  };
  for (const auto& c : cases) {
    console::PrinterMode = c.mode;
    unlink(dir_.Join("device").c_str());
    ExtractAll(TwoFiles());
    EXPECT_EQ(Device(), c.device) << "mode " << c.mode;
    EXPECT_EQ(Console(), Printable(" Extracting: LONG.TXT  <to printer>  \r\n"
                                   " Extracting: B.TXT  <to printer>  \r\n"))
        << "mode " << c.mode;
    EXPECT_FALSE(console::WarningIssued);
    ForgetArchive();
  }
}

TEST_F(PrinterTest, DeviceIsOpenedAndClosedForEveryEntry) {
  console::PrinterDevice = "COM3";
  ExtractAll(TwoFiles());
  EXPECT_EQ(platform_.opened, (std::vector<std::string>{"COM3", "COM3"}));
  EXPECT_EQ(platform_.closed, platform_.open_handles);
}

// A failing file still gets its page feed; the warning stands where the
// line would end.
TEST_F(PrinterTest, CrcFailureIsReportedOnTheConsole) {
  ZipArchive archive;
  ZipEntry bad = Stored("BAD.TXT", "bad");
  bad.crc32 = 0x12345678;
  archive.entries = {bad, Stored("B.TXT", "bee\n")};
  ExtractAll(archive);
  EXPECT_EQ(Device(), "bad\f\rbee\n\f\r");
  EXPECT_EQ(Console(),
            Printable(" Extracting: BAD.TXT  <to printer>  VORDEX: (W15) "
                      "Warning! file fails CRC check\r\n"
                      " Extracting: B.TXT  <to printer>  \r\n"));
  EXPECT_EQ(console::CrcErrorCount, 1);
  EXPECT_TRUE(console::WarningIssued);
}

TEST_F(PrinterTest, DeviceThatFailsToOpenIsTriedTwiceAndNamed) {
  platform_.absent = true;
  console::PrinterDevice = "LPT2";
  ExtractAll(TwoFiles());
  EXPECT_EQ(platform_.opened.size(), 4u);
  EXPECT_EQ(Console(),
            Printable("VORDEX: (W09) Warning! can't open: LPT2\r\n"
                      "VORDEX: (W09) Warning! can't open: LPT2\r\n"));
  EXPECT_TRUE(platform_.closed.empty());
  EXPECT_TRUE(console::WarningIssued);
}

}  // namespace
}  // namespace extract

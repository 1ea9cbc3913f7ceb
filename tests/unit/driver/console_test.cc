// The console's exact bytes: messages, numbers, blanks, and the yes/no
// question with scripted keys. Writes are captured by the fault platform on
// a handle that never reaches the system; fatal errors end the process, so
// they run in a death test and write into a pipe read afterwards.
#include "driver/console.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fault_platform.h"
#include "support/runner.h"

namespace {

using test_support::FaultPlatform;
using test_support::Printable;

constexpr platform::Handle kCapturedConsole = 1000;

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_console_ = driver::ConsoleHandle;
    driver::ConsoleHandle = kCapturedConsole;
    driver::WarningIssued = false;
    platform_.CaptureWritesTo(kCapturedConsole);
  }
  void TearDown() override { driver::ConsoleHandle = saved_console_; }

  std::string Shown() const { return Printable(platform_.Captured()); }

  FaultPlatform platform_;
  platform::Handle saved_console_ = platform::kStandardOutput;
};

TEST_F(ConsoleTest, WarningContinuesTheLineAndSetsTheFlag) {
  struct {
    uint16_t number;
    const char* text;
    const char* bytes;
  } cases[] = {
      {15, "file fails CRC check", "VORDEX: (W15) Warning! file fails CRC check"},
      {1, "file has bad table", "VORDEX: (W01) Warning! file has bad table"},
      {18, "OUT/A.TXT", "VORDEX: (W18) Warning! OUT/A.TXT"},
  };
  for (const auto& c : cases) {
    FaultPlatform capture;
    capture.CaptureWritesTo(kCapturedConsole);
    driver::WarningIssued = false;
    driver::Warning(c.number, c.text);
    EXPECT_EQ(Printable(capture.Captured()), Printable(c.bytes));
    EXPECT_TRUE(driver::WarningIssued);
  }
}

TEST_F(ConsoleTest, NumbersAreAlwaysTwoDigits) {
  for (uint16_t value : {0, 7, 10, 51, 99}) {
    driver::WriteTwoDigits(value);
    driver::WriteChar(' ');
  }
  EXPECT_EQ(Shown(), "00 07 10 51 99 ");
}

TEST_F(ConsoleTest, WritesAreUnbufferedWithCrLfLineEnds) {
  driver::WriteLine("line");
  driver::WriteTextAndLine("second", "first ");
  driver::WriteBlock("a\0b", 3);
  driver::NewLine();
  const std::vector<std::string> expected = {
      "line", "\r\n", "first ", "second", "\r\n", std::string("a\0b", 3), "\r\n"};
  EXPECT_EQ(platform_.captured_writes(), expected);
}

TEST_F(ConsoleTest, WriteSpacesWritesExactlyTheCountInOneWrite) {
  for (long count : {-5L, 0L, 1L, 64L, 65L, 300L}) {
    FaultPlatform capture;
    capture.CaptureWritesTo(kCapturedConsole);
    driver::WriteSpaces(count);
    const size_t want = count > 0 ? static_cast<size_t>(count) : 0;
    EXPECT_EQ(capture.Captured(), std::string(want, ' ')) << count;
    EXPECT_EQ(capture.captured_writes().size(), want ? 1u : 0u) << count;
  }
}

// Many blanks need a buffer; without memory they must still all appear.
TEST_F(ConsoleTest, WriteSpacesWithoutMemoryStillWritesThemAll) {
  platform_.RefuseAllAllocations();
  driver::WriteSpaces(1000);
  EXPECT_EQ(platform_.Captured(), std::string(1000, ' '));
}

struct AskCase {
  const char* name;
  std::vector<int> keys;  // then the keyboard is gone
  bool yes;
  int keys_read;
};

void PrintTo(const AskCase& c, std::ostream* os) { *os << c.name; }

class AskYesNoTest : public ConsoleTest,
                     public ::testing::WithParamInterface<AskCase> {};

TEST_P(AskYesNoTest, FoldsTheKeyAndEchoesOnlyTheAnswer) {
  platform_.ScriptKeys(GetParam().keys);
  EXPECT_EQ(driver::AskYesNo(), GetParam().yes);
  EXPECT_EQ(platform_.Captured(), GetParam().yes ? "y\r\n" : "n\r\n");
  EXPECT_EQ(platform_.keys_read(), GetParam().keys_read);
  EXPECT_FALSE(driver::WarningIssued);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, AskYesNoTest,
    ::testing::Values(
        AskCase{"LowerY", {'y', 'n'}, true, 1},
        AskCase{"UpperY", {'Y'}, true, 1},
        AskCase{"LowerN", {'n', 'y'}, false, 1},
        AskCase{"UpperN", {'N'}, false, 1},
        // Keys without a character, Enter, Esc, blanks, and bytes that fold
        // to y or n only if the top bit were dropped are all passed over.
        AskCase{"OthersIgnored",
                {platform::kKeyWithoutCharacter, '\r', 0x1B, ' ', 'x', 0xD9, 0xEE,
                 'Y'},
                true, 8},
        AskCase{"NoKeyboardMeansNo", {}, false, 0},
        AskCase{"KeyboardGoneAfterOtherKeys", {'q', '1'}, false, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// The message starts on a fresh line and the process ends with its number;
// nothing else is written.
TEST(FatalErrorTest, WritesTheMessageAndExitsWithItsNumber) {
  GTEST_FLAG_SET(death_test_style, "fast");
  struct {
    uint16_t number;
    const char *a, *b, *c;
    const char* bytes;
  } cases[] = {
      {51, "/x/prog", " - error in ZIP", "", "\r\nVORDEX: (E51) /x/prog - error in ZIP\r\n"},
      {3, "/x/prog", " - error in ZIP", " use ArcMend",
       "\r\nVORDEX: (E03) /x/prog - error in ZIP use ArcMend\r\n"},
      {7, "Insufficient Memory", "", "", "\r\nVORDEX: (E07) Insufficient Memory\r\n"},
      {9, "can't open: ", "sub/a.lst", "", "\r\nVORDEX: (E09) can't open: sub/a.lst\r\n"},
  };
  for (const auto& c : cases) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const platform::Handle saved = driver::ConsoleHandle;
    driver::ConsoleHandle = ends[1];
    EXPECT_EXIT(driver::FatalError(c.number, c.a, c.b, c.c),
                ::testing::ExitedWithCode(c.number), "");
    driver::ConsoleHandle = saved;
    close(ends[1]);
    std::string got;
    char buffer[256];
    for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;) {
      got.append(buffer, static_cast<size_t>(n));
    }
    close(ends[0]);
    EXPECT_EQ(Printable(got), Printable(c.bytes));
  }
}

}  // namespace

// The console's exact bytes: messages, numbers, blanks, and the yes/no
// question with scripted keys; the writes a terminal gets and the gathering
// elsewhere. Writes are captured by the fault platform on a handle that
// never reaches the system; fatal errors and signals end the process, so
// they run in a death test and write into a pipe read afterwards.
#include "console/console.h"

#include <fcntl.h>
#include <signal.h>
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
    saved_console_ = console::ConsoleHandle;
    console::internal::DiscardGathered();
    console::ConsoleHandle = kCapturedConsole;
    console::WarningIssued = false;
    platform_.CaptureWritesTo(kCapturedConsole);
  }
  void TearDown() override {
    console::internal::DiscardGathered();
    console::ConsoleHandle = saved_console_;
  }

  std::string Shown() const {
    console::WriteOut();
    return Printable(platform_.Captured());
  }

  FaultPlatform platform_;
  platform::Handle saved_console_ = platform::kStandardOutput;
};

TEST_F(ConsoleTest, WarningContinuesTheLineAndSetsTheFlag) {
  struct {
    uint16_t number;
    const char* text;
    const char* bytes;
  } cases[] = {
      {15, "file fails CRC check",
       "VORDEX: (W15) Warning! file fails CRC check"},
      {1, "file has bad table", "VORDEX: (W01) Warning! file has bad table"},
      {18, "OUT/A.TXT", "VORDEX: (W18) Warning! OUT/A.TXT"},
  };
  for (const auto& c : cases) {
    FaultPlatform capture;
    capture.CaptureWritesTo(kCapturedConsole);
    console::WarningIssued = false;
    console::Warning(c.number, c.text);
    console::WriteOut();
    EXPECT_EQ(Printable(capture.Captured()), Printable(c.bytes));
    EXPECT_TRUE(console::WarningIssued);
  }
}

TEST_F(ConsoleTest, NumbersAreAlwaysTwoDigits) {
  for (uint16_t value : {0, 7, 10, 51, 99}) {
    console::WriteTwoDigits(value);
    console::WriteChar(' ');
  }
  EXPECT_EQ(Shown(), "00 07 10 51 99 ");
}

void WriteSomeLines() {
  console::WriteLine("line");
  console::WriteTextAndLine("second", "first ");
  console::WriteBlock("a\0b", 3);
  console::NewLine();
}

TEST_F(ConsoleTest, TerminalGetsEachOperationAtOnceWithCrLfLineEnds) {
  platform_.PretendTerminal(kCapturedConsole);
  WriteSomeLines();
  const std::vector<std::string> expected = {
      "line", "\r\n", "first ", "second", "\r\n", std::string("a\0b", 3),
      "\r\n"};
  EXPECT_EQ(platform_.captured_writes(), expected);
}

TEST_F(ConsoleTest, ElsewhereTheSameBytesAreGatheredUntilWrittenOut) {
  WriteSomeLines();
  EXPECT_EQ(platform_.write_count(), 0);
  console::WriteOut();
  console::WriteOut();  // nothing left: no write
  const std::vector<std::string> expected = {
      std::string("line\r\nfirst second\r\na\0b\r\n", 25)};
  EXPECT_EQ(platform_.captured_writes(), expected);
}

// Gathered bytes go out before a piece that does not fit behind them, and a
// piece larger than the whole buffer goes out on its own: the order stays.
TEST_F(ConsoleTest, GatheredBytesKeepTheirOrderWhenTheBufferFills) {
  std::string all;
  for (int i = 0; all.size() < 40000; ++i) {
    const std::string piece = "entry " + std::to_string(i) + "\r\n";
    console::WriteText(piece.c_str());
    all += piece;
  }
  const std::string large(70000, 'x');
  console::WriteBlock(large.data(), large.size());
  all += large;
  console::WriteText("end");
  all += "end";
  EXPECT_GE(platform_.write_count(), 3);
  console::WriteOut();
  EXPECT_EQ(platform_.Captured(), all);
}

TEST_F(ConsoleTest, WriteSpacesWritesExactlyTheCount) {
  for (bool terminal : {true, false}) {
    for (long count : {-5L, 0L, 1L, 64L, 65L, 300L, 20000L}) {
      FaultPlatform capture;
      capture.CaptureWritesTo(kCapturedConsole);
      if (terminal) capture.PretendTerminal(kCapturedConsole);
      console::internal::DiscardGathered();
      console::WriteSpaces(count);
      console::WriteOut();
      const size_t want = count > 0 ? static_cast<size_t>(count) : 0;
      EXPECT_EQ(capture.Captured(), std::string(want, ' ')) << count;
      // A terminal gets them in one write.
      if (terminal) {
        EXPECT_EQ(capture.captured_writes().size(), want ? 1u : 0u) << count;
      }
    }
  }
}

// Many blanks need a buffer; without memory they must still all appear.
TEST_F(ConsoleTest, WriteSpacesWithoutMemoryStillWritesThemAll) {
  platform_.RefuseAllAllocations();
  console::WriteSpaces(20000);
  console::WriteOut();
  EXPECT_EQ(platform_.Captured(), std::string(20000, ' '));
}

// What the console had shown when each key was asked for.
class KeyWatchingPlatform : public FaultPlatform {
 public:
  int ReadKey() override {
    shown_at_key.push_back(Captured());
    return FaultPlatform::ReadKey();
  }
  std::vector<std::string> shown_at_key;
};

TEST_F(ConsoleTest, GatheredBytesAreWrittenOutBeforeEveryKeyRead) {
  KeyWatchingPlatform watching;
  watching.CaptureWritesTo(kCapturedConsole);
  watching.ScriptKeys({'x', 'y'});
  console::WriteText("Overwrite (y/n)?");
  EXPECT_TRUE(console::AskYesNo());
  console::WriteText("next");
  EXPECT_EQ(console::ReadKey(), platform::kNoKeyboard);
  const std::vector<std::string> expected = {
      "Overwrite (y/n)?", "Overwrite (y/n)?", "Overwrite (y/n)?y\r\nnext"};
  EXPECT_EQ(watching.shown_at_key, expected);
}

// A name is shown in one write when nothing in it needs escaping; escaped,
// it goes out in slices that need no memory, and a C1 control that meets a
// slice's end stays whole.
TEST_F(ConsoleTest, NamesAreShownEscapedWithoutMemory) {
  platform_.PretendTerminal(kCapturedConsole);
  platform_.RefuseAllAllocations();
  console::WriteName("DOCS/README.TXT");
  EXPECT_EQ(platform_.captured_writes(),
            std::vector<std::string>{"DOCS/README.TXT"});
  const std::string lead(255, 'a');
  const std::string tail(300, '\x1b');
  std::string shown_tail;
  for (size_t i = 0; i < tail.size(); ++i) shown_tail += "^[";
  const std::string name = lead + "\xc2\x9b" + tail;
  console::WriteName(name.data(), name.size());
  EXPECT_EQ(platform_.Captured(),
            "DOCS/README.TXT" + lead + "<U+009B>" + shown_tail);

  // A lone lead byte right before the cut is no control; the pair after it
  // must still not be cut in two.
  const size_t before = platform_.Captured().size();
  const std::string lone = std::string(254, 'a') + "\xc2\xc2\x9b" + tail;
  console::WriteName(lone.data(), lone.size());
  EXPECT_EQ(platform_.Captured().substr(before),
            std::string(254, 'a') + "\xc2<U+009B>" + shown_tail);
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
  EXPECT_EQ(console::AskYesNo(), GetParam().yes);
  console::WriteOut();
  EXPECT_EQ(platform_.Captured(), GetParam().yes ? "y\r\n" : "n\r\n");
  EXPECT_EQ(platform_.keys_read(), GetParam().keys_read);
  EXPECT_FALSE(console::WarningIssued);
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
                {platform::kKeyWithoutCharacter, '\r', 0x1B, ' ', 'x', 0xD9,
                 0xEE, 'Y'},
                true,
                8},
        AskCase{"NoKeyboardMeansNo", {}, false, 0},
        AskCase{"KeyboardGoneAfterOtherKeys", {'q', '1'}, false, 2}),
    [](const auto& info) { return std::string(info.param.name); });

std::string ReadAll(int fd) {
  std::string got;
  char buffer[256];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
    got.append(buffer, static_cast<size_t>(n));
  }
  return got;
}

// Output gathered for a pipe reaches it when a signal ends the run, and the
// signal still ends it as it would have.
TEST(SignalTest, GatheredOutputIsWrittenOutBeforeTheSignalEndsTheRun) {
  GTEST_FLAG_SET(death_test_style, "fast");
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const platform::Handle saved = console::ConsoleHandle;
    EXPECT_EXIT(
        {
          console::internal::DiscardGathered();
          console::ConsoleHandle = ends[1];
          console::WriteText("Testing: A.TXT  OK");
          console::NewLine();
          console::WriteText("Testing: B.TXT  ");
          raise(signal_number);
        },
        ::testing::KilledBySignal(signal_number), "");
    console::ConsoleHandle = saved;
    close(ends[1]);
    EXPECT_EQ(Printable(ReadAll(ends[0])),
              Printable("Testing: A.TXT  OK\r\nTesting: B.TXT  "))
        << signal_number;
    close(ends[0]);
  }
}

// The message starts on a fresh line and the process ends with its number;
// nothing else is written.
TEST(FatalErrorTest, WritesTheMessageAndExitsWithItsNumber) {
  GTEST_FLAG_SET(death_test_style, "fast");
  struct {
    uint16_t number;
    const char *a, *b, *c;
    const char* bytes;
  } cases[] = {
      {51, "/x/prog", " - error in ZIP", "",
       "\r\nVORDEX: (E51) /x/prog - error in ZIP\r\n"},
      {3, "/x/prog", " - error in ZIP", " use ArcMend",
       "\r\nVORDEX: (E03) /x/prog - error in ZIP use ArcMend\r\n"},
      {7, "Insufficient Memory", "", "",
       "\r\nVORDEX: (E07) Insufficient Memory\r\n"},
      {9, "can't open: ", "sub/a.lst", "",
       "\r\nVORDEX: (E09) can't open: sub/a.lst\r\n"},
      // A path made from a stored name cannot drive the terminal here either.
      {50, "Disk Full, file: ", "out/\x1b[2Ja\x7f", "",
       "\r\nVORDEX: (E50) Disk Full, file: out/^[[2Ja^?\r\n"},
  };
  for (const auto& c : cases) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const platform::Handle saved = console::ConsoleHandle;
    console::ConsoleHandle = ends[1];
    EXPECT_EXIT(console::FatalError(c.number, c.a, c.b, c.c),
                ::testing::ExitedWithCode(c.number), "");
    console::ConsoleHandle = saved;
    close(ends[1]);
    EXPECT_EQ(Printable(ReadAll(ends[0])), Printable(c.bytes));
    close(ends[0]);
  }
}

}  // namespace

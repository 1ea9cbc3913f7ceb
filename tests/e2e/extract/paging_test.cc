// Console output a screen at a time (-cm): where the More prompt comes, the
// percentage it shows, what Enter, Space and Esc do, the end-of-file pause,
// the erasing of both prompts, and a run without any keyboard.
#include <stdio.h>

#include <string>
#include <vector>

#include "e2e/extract/extract_test_util.h"

namespace e2e {
namespace {

// Short lines "L01\r\n" to "Lnn\r\n", five bytes each.
std::string Lines(int first, int last) {
  std::string text;
  for (int n = first; n <= last; ++n) {
    char line[8];
    snprintf(line, sizeof line, "L%02d\r\n", n);
    text += line;
  }
  return text;
}

std::string Header(const std::string& name) {
  return " Extracting: " + name + "  <to console>\r\n\r\n";
}
std::string More(const std::string& percent) {
  return "\rMore -(" + percent +
         ")- Space for next screen, Enter for next line, Esc to skip file";
}
const std::string kMoreErased = "\r" + std::string(74, ' ') + "\r";
const std::string kPause = "\rEnd of File - Press any key to continue";
const std::string kPauseErased = "\r" + std::string(39, ' ') + "\r";

const KeyStep kEnter = KeyAt("Esc to skip file", "\r");
const KeyStep kSpace = KeyAt("Esc to skip file", " ");
const KeyStep kEsc = KeyAt("Esc to skip file", "\x1b");
// Neither Enter, Space nor Esc: the prompt keeps waiting without showing
// anything new, so the key after it is typed once the program has had the
// time to flush typed-ahead keys again.
const KeyStep kOther = KeyAt("Esc to skip file", "q");
KeyStep AfterOther(const std::string& keys) {
  KeyStep step = TypeWhenReading(keys);
  step.delay_ms = 300;
  return step;
}
const KeyStep kAnyKey = KeyAt("Press any key to continue", "x");

// 250 bytes: the prompt after L22 (2 lines are already on the screen), then
// one line after Enter, then 24 lines after Space.
const ZipEntry kFifty = Stored("PAGE.TXT", Lines(1, 50));

// An exactly 80-character line counts once; 200 characters count twice more
// (at the 81st and 162nd) before their line feed.
const std::string kLongLines = std::string(80, 'y') + "\r\n" +
                               std::string(200, 'x') + "\r\n" + Lines(1, 25);

ZipEntry StatedSize(const std::string& name, uint32_t size) {
  ZipEntry entry = Stored(name, Lines(1, 22));
  entry.uncompressed_size = size;
  return entry;
}

// 70,000 bytes without a line feed span two blocks of the largest work
// buffer. Every 81st character starts a line: the first prompt comes at
// character 22 * 81, then one every 24 * 81, the count and the column running
// on from one block into the next. Without a keyboard every prompt goes on.
const std::string kUnbroken(70000, 'z');

std::string UnbrokenShown() {
  std::string shown = "\r\n" + Header("UNBROKEN");
  const uint64_t total = kUnbroken.size();
  size_t at = 0;
  for (size_t prompt = 22 * 81; prompt <= total; prompt += 24 * 81) {
    uint64_t percent = 100 - (total - prompt) * 100 / total;
    std::string digits = std::to_string(percent);
    if (digits.size() < 2) digits = " " + digits;
    shown +=
        kUnbroken.substr(at, prompt - at) + More(digits + "%") + kMoreErased;
    at = prompt;
  }
  return shown + kUnbroken.substr(at) + kPause + kPauseErased + "\r\n";
}

INSTANTIATE_TEST_SUITE_P(
    Paging, ExtractionCaseTest,
    ::testing::Values(
        ExtractionCase{"EnterShowsOneLineAndSpaceAScreen",
                       {kFifty},
                       {"-cm"},
                       "\r\n" + Header("PAGE.TXT") + Lines(1, 22) +
                           More("44%") + kMoreErased + Lines(23, 23) +
                           More("46%") + kMoreErased + Lines(24, 47) +
                           More("94%") + kMoreErased + Lines(48, 50) + kPause +
                           kPauseErased + "\r\n",
                       0,
                       {},
                       {},
                       nullptr,
                       {kEnter, kOther, AfterOther(" "), kSpace, kAnyKey}},
        // Esc: the rest of the file is not shown and there is no pause, but
        // the CRC verdict still comes. The next file starts a fresh screen:
        // its 22 lines fill it, so the prompt follows the last line feed.
        ExtractionCase{"EscSkipsTheRestButNotTheVerdict",
                       {WithBadCrc(Stored("ESC.TXT", Lines(1, 40))),
                        Stored("NEXT.TXT", Lines(1, 22))},
                       {"-cm"},
                       "\r\n" + Header("ESC.TXT") + Lines(1, 22) + More("55%") +
                           kMoreErased + kCrcWarning + "\r\n" +
                           Header("NEXT.TXT") + Lines(1, 22) + More("100%") +
                           kMoreErased + kPause + kPauseErased + "\r\n" +
                           HasErrors("@ARCHIVE@"),
                       1,
                       {},
                       {},
                       nullptr,
                       {kEsc, kSpace, kAnyKey}},
        // A single digit is right-aligned: 110 of 2,200 bytes shown is 5%.
        ExtractionCase{
            "EscAtASingleDigitPercentage",
            {Stored("BIG.TXT", Lines(1, 22) + std::string(2090, 'z'))},
            {"-cm"},
            "\r\n" + Header("BIG.TXT") + Lines(1, 22) + More(" 5%") +
                kMoreErased + "\r\n",
            0,
            {},
            {},
            nullptr,
            {kEsc}},
        ExtractionCase{"LongLinesCountPerEightyColumns",
                       {Stored("LONG.TXT", kLongLines)},
                       {"-cm"},
                       "\r\n" + Header("LONG.TXT") +
                           kLongLines.substr(0, 284 + 18 * 5) + More("92%") +
                           kMoreErased + Lines(19, 25) + kPause + kPauseErased +
                           "\r\n",
                       0,
                       {},
                       {},
                       nullptr,
                       {kSpace, kAnyKey}},
        ExtractionCase{"PromptsCountOnAcrossBlocks",
                       {Stored("UNBROKEN", kUnbroken)},
                       {"-cm"},
                       UnbrokenShown(),
                       0},
        // Without a keyboard the prompt acts as Space and the pause as any
        // key; a stated size of 0 shows as 0%, one that is smaller than what
        // was shown as 100%; an empty file pauses at once.
        ExtractionCase{"WithoutKeyboardEveryPromptGoesOn",
                       {kFifty, StatedSize("ZERO.TXT", 0),
                        StatedSize("SMALL.TXT", 10), Stored("EMPTY", "")},
                       {"-cm"},
                       "\r\n" + Header("PAGE.TXT") + Lines(1, 22) +
                           More("44%") + kMoreErased + Lines(23, 46) +
                           More("92%") + kMoreErased + Lines(47, 50) + kPause +
                           kPauseErased + "\r\n" + Header("ZERO.TXT") +
                           Lines(1, 22) + More(" 0%") + kMoreErased + kPause +
                           kPauseErased + "\r\n" + Header("SMALL.TXT") +
                           Lines(1, 22) + More("100%") + kMoreErased + kPause +
                           kPauseErased + "\r\n" + Header("EMPTY") + kPause +
                           kPauseErased + "\r\n",
                       0}),
    [](const auto& info) { return std::string(info.param.name); });

// A key typed ahead is dropped at the More prompt but answers the end-of-file
// pause at once. The confirmation question reads one key of two typed
// together, which leaves the other one waiting.
using TypedAheadTest = SelfExtractorTest;

TEST_F(TypedAheadTest, DroppedAtTheMorePromptTakenAtThePause) {
  ZipArchive archive;
  archive.comment = "Go?\x13";
  archive.entries = {Stored("PAGE.TXT", Lines(1, 30))};
  RunOptions options;
  // The Esc left over from "y\x1b" must not answer the prompt (it would skip
  // the file); the "x" left over from " x" must answer the pause, or the run
  // waits for ever.
  options.keys = {KeyAt(kConfirmQuestion, "y\x1b"),
                  KeyAt("Esc to skip file", " x")};
  RunResult run = RunArchive(archive, {"-cm"}, options);
  ASSERT_TRUE(run.terminal_available) << "no pseudo-terminal could be made";
  EXPECT_TRUE(Ended(run, 0,
                    Searching(path_) + " - Go?" + kConfirmQuestion +
                        "y\r\n\r\n" + Header("PAGE.TXT") + Lines(1, 22) +
                        More("74%") + kMoreErased + Lines(23, 30) + kPause +
                        kPauseErased + "\r\n"));
}

}  // namespace
}  // namespace e2e

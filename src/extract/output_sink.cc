#include "extract/output_sink.h"

#include <string.h>

#include "console/console.h"
#include "console/run_settings.h"
#include "zip/crc32.h"

namespace extract {

OutputFileState OutputFile;
uint32_t RunningCrc = zip::kCrcPreset;
uint32_t OutputTotal = 0;
uint16_t PageLines = 2;
uint16_t PageColumn = 0;
uint32_t BytesShown = 0;
bool SkipFile = false;
uint16_t ScreenLines = kDefaultScreenLines;
uint16_t ScreenColumns = kDefaultScreenColumns;

namespace {

constexpr char kMoreLead[] = "More -(";
constexpr char kMoreText[] =
    ")- Space for next screen, Enter for next line, Esc to skip file";
constexpr uint8_t kEnter = 0x0D;
constexpr uint8_t kSpace = 0x20;
constexpr uint8_t kEsc = 0x1B;

// Waits at the More prompt; returns the line count to go on with. Without a
// keyboard the prompt acts as Space, so the display never stalls. The window
// may have changed its size while the prompt waited.
uint16_t AskAtMorePrompt() {
  for (;;) {
    platform::Os().FlushKeys();
    int key = console::ReadKey();
    MeasureScreen();
    if (key == platform::kNoKeyboard) key = kSpace;
    if (key == kEnter) return ScreenLines - 1;
    if (key == kSpace) return 0;
    if (key == kEsc) {
      SkipFile = true;
      return 0;
    }
  }
}

}  // namespace

void WriteOutput(const uint8_t* block, size_t length) {
  RunningCrc = zip::UpdateCrc(RunningCrc, block, length);
  if (console::RunMode == console::Mode::kTest) return;
  if (console::MorePaging) {
    ShowPaged(block, length);
    return;
  }
  if (OutputFile.handle == console::ConsoleHandle) {
    // Shown data takes its place among the console's own texts.
    console::WriteBlock(block, length);
    return;
  }
  if (length == 0) return;
  uint32_t written = platform::Os().Write(OutputFile.handle, block,
                                          static_cast<uint32_t>(length));
  if (written < length && console::RunMode == console::Mode::kExtract) {
    if (OutputFile.handle != 0 && OutputFile.handle != platform::kNoHandle) {
      platform::Os().Close(OutputFile.handle);
      (void)platform::Os().Delete(OutputFile.path.c_str(),
                                  OutputFile.stored_from, OutputFile.encoding);
    }
    OutputFile.handle = platform::kNoHandle;
    console::FatalError(50, "Disk Full, file: ", OutputFile.path.c_str());
  }
}

void MeasureScreen() {
  uint16_t rows, columns;
  if (platform::Os().TerminalSize(console::ConsoleHandle, &rows, &columns)) {
    ScreenLines = rows > 1 ? rows - 1 : 1;
    ScreenColumns = columns;
  } else {
    ScreenLines = kDefaultScreenLines;
    ScreenColumns = kDefaultScreenColumns;
  }
}

void ShowPaged(const uint8_t* block, size_t length) {
  if (SkipFile || length == 0) return;
  MeasureScreen();
  uint16_t lines = PageLines;
  uint16_t column = PageColumn;
  // Bytes are written in runs up to each prompt: the console receives the
  // same bytes in the same order as one write per byte would give it.
  size_t run_start = 0;
  for (size_t i = 0; i < length; ++i) {
    uint8_t byte = block[i];
    ++BytesShown;
    if (byte == '\r') {
      column = 0;
    } else if (byte == '\n') {
      ++lines;
    } else if (++column > ScreenColumns) {
      ++lines;
      column = 0;
    }
    if (lines < ScreenLines) continue;
    console::WriteBlock(block + run_start, i + 1 - run_start);
    run_start = i + 1;
    console::WriteChar('\r');
    console::WriteText(kMoreLead);
    ShowPercent(OutputTotal, OutputTotal - BytesShown);
    console::WriteText(kMoreText);
    lines = AskAtMorePrompt();
    EraseLine(kMoreText, strlen(kMoreLead) + 4);
    column = 0;
    if (SkipFile) break;
  }
  if (!SkipFile) console::WriteBlock(block + run_start, length - run_start);
  PageLines = lines;
  PageColumn = column;
}

void ShowPercent(uint32_t total, uint32_t remaining) {
  // Widened so that files of more than 42 MB do not overflow, and a file that
  // shows more than its stated size (the remainder wrapped) counts as done.
  if (remaining > total) remaining = 0;
  uint32_t percent =
      total == 0
          ? 0
          : 100 - static_cast<uint32_t>(uint64_t{remaining} * 100 / total);
  char text[5];
  size_t at = 0;
  if (percent >= 100) text[at++] = static_cast<char>('0' + percent / 100 % 10);
  text[at++] = percent >= 10 ? static_cast<char>('0' + percent / 10 % 10) : ' ';
  text[at++] = static_cast<char>('0' + percent % 10);
  text[at++] = '%';
  console::WriteBlock(text, at);
}

void EraseLine(const char* text, size_t extra) {
  console::WriteChar('\r');
  console::WriteSpaces(static_cast<long>(strlen(text) + extra));
  console::WriteChar('\r');
}

namespace internal {

void ResetOutput() {
  OutputFile.handle = platform::kNoHandle;
  OutputFile.path.Discard();
  RunningCrc = zip::kCrcPreset;
  OutputTotal = 0;
  PageLines = 2;
  PageColumn = 0;
  BytesShown = 0;
  SkipFile = false;
  ScreenLines = kDefaultScreenLines;
  ScreenColumns = kDefaultScreenColumns;
}

}  // namespace internal
}  // namespace extract

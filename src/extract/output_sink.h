// The single way out for every byte an entry produces: WriteOutput folds the
// block into the entry's CRC-32 and then drops it (Test), shows it a screen at
// a time (-cm), or writes it to the current output, where a short write to an
// extracted file ends the run as a full disk. Also the paged display.
#ifndef VORDEX_EXTRACT_OUTPUT_SINK_H_
#define VORDEX_EXTRACT_OUTPUT_SINK_H_

#include <stddef.h>
#include <stdint.h>

#include "platform/platform.h"
#include "platform/text.h"

namespace extract {

// The current entry's output: its handle (kNoHandle in Test mode, the console
// handle in Console mode) and the path shown in messages, with where its
// stored part begins and how that part is encoded, for the file system.
struct OutputFileState {
  platform::Handle handle = platform::kNoHandle;
  platform::Text path;
  size_t stored_from = 0;
  platform::NameEncoding encoding = platform::NameEncoding::kCodePage;
};
extern OutputFileState OutputFile;

extern uint32_t RunningCrc;
// The current entry's uncompressed size: the base of the paging percentage.
extern uint32_t OutputTotal;

// Paging state of one file in Console mode, reset by OpenOutput.
extern uint16_t PageLines;
extern uint16_t PageColumn;
extern uint32_t BytesShown;
extern bool SkipFile;  // Esc at the More prompt

// The screen the paged display fills: the lines shown between two More
// prompts and the columns after which a line wraps. They are the console's
// terminal's, less the row of the prompt, whenever it reports its size (read
// again for each block and after each prompt, so a resized window is
// followed); 24 lines of 80 columns, the original's, when the console is no
// terminal.
inline constexpr uint16_t kDefaultScreenLines = 24;
inline constexpr uint16_t kDefaultScreenColumns = 80;
extern uint16_t ScreenLines;
extern uint16_t ScreenColumns;
void MeasureScreen();

// May end the run with fatal error 50 (a short write in Extract mode, after
// the partial file has been closed and deleted).
void WriteOutput(const uint8_t* block, size_t length);

// Shows the bytes on the console, stopping at the More prompt every screen.
void ShowPaged(const uint8_t* block, size_t length);

// The share of `total` already shown, right-aligned in two characters (three
// for 100), then "%".
void ShowPercent(uint32_t total, uint32_t remaining);

// A carriage return, length(text) + extra blanks, a carriage return.
void EraseLine(const char* text, size_t extra);

namespace internal {
// Forgets the current output and paging state (fuzzing runs many times).
void ResetOutput();
}  // namespace internal

}  // namespace extract

#endif  // VORDEX_EXTRACT_OUTPUT_SINK_H_

#include "console/console.h"

#include <string.h>

#include <atomic>

#include "zip/shown_name.h"

namespace console {

platform::Handle ConsoleHandle = platform::kStandardOutput;
bool WarningIssued = false;

namespace {

constexpr char kPrefix[] = "VORDEX: ";

// A test of thousands of small entries writes several pieces per entry:
// unbuffered, the writes cost more than the decoding. A page holds the lines
// of a hundred entries, so that larger buffers save no time worth their
// memory.
constexpr uint32_t kGatherSize = 4096;
char g_gathered[kGatherSize];
// Read by the signal handler too, so kept in memory at every step.
volatile uint32_t g_gathered_length = 0;
volatile bool g_writing_out = false;
bool g_kind_known = false;
bool g_gathering = false;
bool g_signals_write_out = false;
platform::Handle g_gathered_for = platform::kNoHandle;

// A failed console write has no remedy and no effect on the run.
void WriteNow(platform::Handle handle, const void* bytes, size_t length) {
  (void)platform::Os().Write(handle, bytes, static_cast<uint32_t>(length));
}

// Runs in a signal handler, in the middle of any console operation. Bytes
// that an operation is still copying are not counted yet and stay unshown,
// as they would be unwritten without the gathering; a write already under
// way is not repeated, so no byte is shown twice.
void WriteOutOnSignal() {
  if (g_writing_out) return;
  WriteNow(g_gathered_for, g_gathered, g_gathered_length);
}

// Whether output for ConsoleHandle is gathered. The handle changes only at
// start-up ("-#"), but the question is put again whenever it does.
bool Gathering() {
  if (g_kind_known && g_gathered_for == ConsoleHandle) return g_gathering;
  WriteOut();
  g_gathered_for = ConsoleHandle;
  g_gathering = !platform::Os().IsTerminal(ConsoleHandle);
  if (g_gathering && !g_signals_write_out) {
    platform::Os().WriteOutBeforeSignal(WriteOutOnSignal);
    g_signals_write_out = true;
  }
  g_kind_known = true;
  return g_gathering;
}

void Put(const void* bytes, size_t length) {
  if (length == 0) return;
  if (Gathering()) {
    if (length > kGatherSize - g_gathered_length) WriteOut();
    if (length < kGatherSize) {
      memcpy(g_gathered + g_gathered_length, bytes, length);
      // The bytes are in place before the signal handler may count them.
      std::atomic_signal_fence(std::memory_order_release);
      g_gathered_length = g_gathered_length + static_cast<uint32_t>(length);
      return;
    }
  }
  WriteNow(ConsoleHandle, bytes, length);
}

}  // namespace

void WriteOut() {
  if (g_gathered_length == 0) return;
  g_writing_out = true;
  WriteNow(g_gathered_for, g_gathered, g_gathered_length);
  g_gathered_length = 0;
  std::atomic_signal_fence(std::memory_order_release);
  g_writing_out = false;
}

void WriteText(const char* text) { Put(text, strlen(text)); }

void WriteLine(const char* text) {
  WriteText(text);
  NewLine();
}

void NewLine() { Put(kLineEnd, 2); }

void WriteChar(char c) { Put(&c, 1); }

void WriteBlock(const void* block, size_t length) { Put(block, length); }

void WriteSpace() { WriteChar(' '); }

void WriteSpaces(long count) {
  static const char kBlanks[] =
      "                                                                ";
  constexpr long kChunk = sizeof(kBlanks) - 1;
  if (count <= 0) return;
  if (count <= kChunk) {
    Put(kBlanks, static_cast<size_t>(count));
    return;
  }
  char* run = static_cast<char*>(platform::Os().Allocate(
      static_cast<size_t>(count), platform::MemoryKind::kSmallHeap));
  if (run == nullptr) {
    for (; count > 0; count -= kChunk) {
      Put(kBlanks, static_cast<size_t>(count < kChunk ? count : kChunk));
    }
    return;
  }
  memset(run, ' ', static_cast<size_t>(count));
  Put(run, static_cast<size_t>(count));
  platform::Os().Release(run);
}

void WriteName(const char* name, size_t length) {
  if (zip::ShownLength(name, length) == length) {
    Put(name, length);
    return;
  }
  // Shown in slices through a buffer of its own, so that showing a name
  // needs no memory. A slice never ends between the two bytes of a C1
  // control: cut there, the pair would go out raw.
  constexpr size_t kSlice = 256;
  char shown[(kSlice + 1) * zip::kShownGrowth];
  while (length != 0) {
    size_t take = length < kSlice ? length : kSlice;
    if (take < length && zip::IsC1Control(name + take - 1, 2)) ++take;
    Put(shown, zip::ShowName(name, take, shown));
    name += take;
    length -= take;
  }
}

void WriteName(const char* name) { WriteName(name, strlen(name)); }

void WriteDigit(uint16_t value) {
  WriteChar(static_cast<char>('0' + value % 10));
}

void WriteTwoDigits(uint16_t value) {
  WriteDigit(static_cast<uint16_t>(value / 10));
  WriteDigit(value);
}

void WriteTextAndLine(const char* a, const char* b) {
  WriteText(b);
  WriteLine(a);
}

void Warning(uint16_t number, const char* text) {
  WriteText(kPrefix);
  WriteText("(W");
  WriteTwoDigits(number);
  WriteText(") ");
  WriteText("Warning! ");
  WriteText(text);
  WarningIssued = true;
}

void FatalError(uint16_t number, const char* a, const char* b, const char* c) {
  NewLine();
  WriteText(kPrefix);
  WriteText("(E");
  WriteTwoDigits(number);
  WriteText(") ");
  // The texts carry paths (the archive's, a list file's, an output file's),
  // which are shown as names are; the fixed texts pass unchanged.
  WriteName(a);
  WriteName(b);
  WriteName(c);
  NewLine();
  EndProcess(number);
}

void EndProcess(int code) {
  WriteOut();
  platform::Os().Exit(code);
  __builtin_unreachable();  // Exit does not return, on any platform
}

int ReadKey() {
  WriteOut();
  return platform::Os().ReadKey();
}

bool AskYesNo() {
  for (;;) {
    int key = ReadKey();
    // Nothing is replaced or extracted without an answer, and nothing waits
    // for a keyboard that is not there.
    if (key == platform::kNoKeyboard) key = 'n';
    if (key < 0) continue;
    int folded = key | 0x20;
    if (folded == 'n' || folded == 'y') {
      WriteChar(static_cast<char>(folded));
      NewLine();
      return folded == 'y';
    }
  }
}

namespace internal {

void DiscardGathered() {
  g_gathered_length = 0;
  g_kind_known = false;
}

}  // namespace internal
}  // namespace console

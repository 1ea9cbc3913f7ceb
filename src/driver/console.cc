/*
 * Funnels text, characters and blanks through one helper that holds the only platform write, so
 * replacing ConsoleHandle redirects whatever is written afterwards. Warnings and fatal errors are
 * put together from the small writers and therefore reach the handle in several pieces. A warning
 * leaves a flag behind and returns, while a fatal error ends the process with its own number.
 */
#include "driver/console.h"

#include <string.h>

namespace driver {

platform::Handle ConsoleHandle = platform::kStandardOutput;
bool WarningIssued = false;

namespace {

constexpr char kPrefix[] = "VORDEX: ";

void Put(const void* bytes, size_t length) {
  // Empty texts, such as FatalError's default `b` and `c`, end here without a platform call.
  if (length == 0) return;
  // A failed console write has no remedy and no effect on the run.
  (void)platform::Os().Write(ConsoleHandle, bytes,
                             static_cast<uint32_t>(length));
}

}  // namespace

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
  static const char kBlanks[] = "                                                                ";
  constexpr long kChunk = sizeof(kBlanks) - 1;
  if (count <= 0) return;
  if (count <= kChunk) {
    Put(kBlanks, static_cast<size_t>(count));
    return;
  }
  char* run = static_cast<char*>(platform::Os().Allocate(
      static_cast<size_t>(count), platform::MemoryKind::kSmallHeap));
  // Without memory for a single run the same blanks go out in pieces of at most kChunk, so the
  // output does not change.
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

void WriteDigit(uint16_t value) {
  WriteChar(static_cast<char>('0' + value % 10));
}

// Each digit is reduced modulo 10, so 42 shows as "42" but 123 as "23": 123 / 10 is 12, which
// shows its 2.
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
  WriteText(a);
  WriteText(b);
  WriteText(c);
  NewLine();
  EndProcess(number);
}

void EndProcess(int code) {
  platform::Os().Exit(code);
  __builtin_unreachable();  // Exit does not return, on any platform
}

bool AskYesNo() {
  for (;;) {
    int key = platform::Os().ReadKey();
    // Nothing is replaced or extracted without an answer, and nothing waits
    // for a keyboard that is not there.
    if (key == platform::kNoKeyboard) key = 'n';
    // The missing keyboard has already become 'n' above, so it cannot keep this loop waiting.
    if (key < 0) continue;
    // Setting bit 0x20 turns 'N' (0x4E) into 'n' (0x6E) and leaves lower-case letters as they are.
    int folded = key | 0x20;
    if (folded == 'n' || folded == 'y') {
      WriteChar(static_cast<char>(folded));
      NewLine();
      return folded == 'y';
    }
  }
}

}  // namespace driver

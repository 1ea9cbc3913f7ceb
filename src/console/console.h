// Console output, warnings, fatal errors and the yes/no question. Every text
// the program shows passes through here, with CR LF line ends; write failures
// are ignored.
//
// On a terminal every operation is written at once. Any other console (a
// pipe, a file, the null device) gets its output gathered and written in
// large pieces: before every key read, when the gathered bytes fill their
// buffer, and before the run ends in any way (its end, a fatal error, a
// signal). The bytes and their order are the same either way; only the
// number of writes differs.
//
// FatalError is the one place where the run ends on an error: lower layers
// call it with the condition's number and texts, and nothing runs after it.
#ifndef VORDEX_CONSOLE_CONSOLE_H_
#define VORDEX_CONSOLE_CONSOLE_H_

#include <stddef.h>
#include <stdint.h>

#include "platform/platform.h"

namespace console {

// Where console output goes: standard output, or the null device after "-#".
extern platform::Handle ConsoleHandle;
// Set by every warning; a normal run returns it as the exit code.
extern bool WarningIssued;

inline constexpr char kLineEnd[] = "\r\n";

void WriteText(const char* text);
// The text, then a line end (two writes).
void WriteLine(const char* text);
void NewLine();
void WriteChar(char c);
// Exactly `length` bytes, zero bytes included.
void WriteBlock(const void* block, size_t length);
// Writes the gathered output, if any.
void WriteOut();
void WriteSpace();
// `count` blanks in one write; nothing when count is 0 or less.
void WriteSpaces(long count);
// '0' + (value mod 10).
void WriteDigit(uint16_t value);
// Two digits: 7 shows as "07". Only numbers below 100 are passed.
void WriteTwoDigits(uint16_t value);
// `b`, then `a` and a line end.
void WriteTextAndLine(const char* a, const char* b);

// A stored name, or a path made from one, in its shown form
// (zip/shown_name.h): no byte of it can move the cursor, change colours or
// the title, or hide text.
void WriteName(const char* name, size_t length);
void WriteName(const char* name);

// "VORDEX: (Wnn) Warning! " and `text`, continuing the current line and
// leaving it open for the caller; sets WarningIssued.
void Warning(uint16_t number, const char* text);

// A line end, "VORDEX: (Enn) " and the three texts, each shown as a name is
// (WriteName), a line end, then the end of the process with `number` as its
// exit code.
[[noreturn]] void FatalError(uint16_t number, const char* a, const char* b = "",
                             const char* c = "");

// Writes out the console output and ends the process with `code` and no
// message: the usage and licence texts (10), a declined confirmation (12),
// or a fatal error.
[[noreturn]] void EndProcess(int code);

// Writes out the console output, then waits for a key: what the user is asked
// must be on the screen before the wait. See platform::Platform::ReadKey.
int ReadKey();

// Waits for y or n (either case) from the keyboard, echoes the lower-case
// letter and a line end, and returns true for y. Other keys are ignored
// without echo. Without a keyboard the answer is n, shown as if typed.
bool AskYesNo();

namespace internal {
// Drops the gathered output and forgets what kind of console it was
// gathered for (tests and fuzzing run many times in one process).
void DiscardGathered();
}  // namespace internal

}  // namespace console

#endif  // VORDEX_CONSOLE_CONSOLE_H_

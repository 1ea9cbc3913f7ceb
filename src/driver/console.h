// Console output, warnings, fatal errors and the yes/no question. Every text
// the program shows passes through here: unbuffered, one write per operation,
// CR LF line ends, write failures ignored.
//
// FatalError is the one place where the run ends on an error: lower layers
// call it with the condition's number and texts, and nothing runs after it.
#ifndef VORDEX_DRIVER_CONSOLE_H_
#define VORDEX_DRIVER_CONSOLE_H_

#include <stddef.h>
#include <stdint.h>

#include "platform/platform.h"

namespace driver {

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
void WriteSpace();
// `count` blanks in one write; nothing when count is 0 or less.
void WriteSpaces(long count);
// '0' + (value mod 10).
void WriteDigit(uint16_t value);
// Two digits: 7 shows as "07". Only numbers below 100 are passed.
void WriteTwoDigits(uint16_t value);
// `b`, then `a` and a line end.
void WriteTextAndLine(const char* a, const char* b);

// "VORDEX: (Wnn) Warning! " and `text`, continuing the current line and
// leaving it open for the caller; sets WarningIssued.
void Warning(uint16_t number, const char* text);

// A line end, "VORDEX: (Enn) " and the three texts, a line end, then the end
// of the process with `number` as its exit code.
[[noreturn]] void FatalError(uint16_t number, const char* a,
                             const char* b = "", const char* c = "");

// Ends the process with `code` and no message: the usage and licence texts
// (10) and a declined confirmation (12).
[[noreturn]] void EndProcess(int code);

// Waits for y or n (either case) from the keyboard, echoes the lower-case
// letter and a line end, and returns true for y. Other keys are ignored
// without echo. Without a keyboard the answer is n, shown as if typed.
bool AskYesNo();

}  // namespace driver

#endif  // VORDEX_DRIVER_CONSOLE_H_

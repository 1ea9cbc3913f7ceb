// The words of a Windows command line. The system hands a program its
// command line as one text, and each program splits it; the rule here is the
// one the C runtime of the system's own compiler applies, so that quoting
// means to this program what it means to every other.
#ifndef VORDEX_PLATFORM_COMMAND_LINE_WORDS_H_
#define VORDEX_PLATFORM_COMMAND_LINE_WORDS_H_

#include <stddef.h>

namespace platform {

// Splits `line` (`length` UTF-16 units) into words and returns how many.
// `words` receives them one after another, each ended by a zero, and must
// hold `length` + 1 units. The first word is the program's name, taken up to
// a blank or tab outside quotes, quotes dropped. In the others, blanks and
// tabs inside double quotes belong to the word; 2n backslashes before a
// quote stand for n backslashes and the quote opens or closes the quoting,
// 2n+1 for n and a literal quote; two quotes inside quotes are one literal
// quote; other backslashes are themselves.
size_t SplitCommandLine(const char16_t* line, size_t length, char16_t* words);

}  // namespace platform

#endif  // VORDEX_PLATFORM_COMMAND_LINE_WORDS_H_
